export declare const hostBinary: string;
/** False when build/src/velmora has not been built; tests using it skip then. */
export declare const hostBuilt: boolean;

export declare function useTimeZone(zone: string): void;

export interface HostData {
  /** Runs one host command on this data folder and answers its JSON result; rejects with the host's error. */
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  remove(): void;
}

export declare function startHostData(): HostData;
