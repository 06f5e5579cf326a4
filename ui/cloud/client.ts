import { getAppConfig } from "../lib/app-config";
import { ApiClient } from "./api-client";
import { hostTokenStore } from "./token-store";

/** The one client shared by every screen; call `apiClient.loadToken()` once before the sign-in guard. */
export const apiClient = new ApiClient({ baseUrl: getAppConfig().apiBaseUrl, tokenStore: hostTokenStore });
