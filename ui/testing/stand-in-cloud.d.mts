export declare const standInBinary: string;
/** False when build/cloud/velmora-cloud has not been built; tests using it skip then. */
export declare const standInBuilt: boolean;

export interface StandInCloud {
  apiBaseUrl: string;
  /** A bearer token of a freshly registered account. */
  token: string;
  stop(): void;
}

export declare function startStandInCloud(): Promise<StandInCloud>;
