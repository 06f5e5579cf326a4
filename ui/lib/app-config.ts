// Settings the host hands to the page before any script runs (a user script at document
// start). Outside the host, as in unit tests, the build defaults apply.

export interface AppConfig {
  apiBaseUrl: string;
  siteBaseUrl: string;
}

declare global {
  interface Window {
    __VELMORA_CONFIG__?: Partial<AppConfig>;
  }
}

export const defaultAppConfig: AppConfig = {
  apiBaseUrl: "http://127.0.0.1:8765/api",
  siteBaseUrl: "https://velmora.example",
};

export function getAppConfig(): AppConfig {
  const given = window.__VELMORA_CONFIG__ ?? {};
  return {
    apiBaseUrl: given.apiBaseUrl || defaultAppConfig.apiBaseUrl,
    siteBaseUrl: given.siteBaseUrl || defaultAppConfig.siteBaseUrl,
  };
}
