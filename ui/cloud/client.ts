import { getAppConfig } from "../shell/app-config";
import { ApiClient } from "./apiClient";
import { hostTokenStore } from "./tokenStore";

/** The one client shared by every screen; call `apiClient.loadToken()` once before the sign-in guard. */
export const apiClient = new ApiClient({ baseUrl: getAppConfig().apiBaseUrl, tokenStore: hostTokenStore });
