import { invokeCommand } from "../host/bridge";
import type { TokenStore } from "./api-client";

/** The token lives in the platform credential store, reached through the host. */
export const hostTokenStore: TokenStore = {
  async load() {
    return (await invokeCommand("get_auth_token")) ?? null;
  },
  async save(token) {
    await invokeCommand("set_auth_token", { token });
  },
  async clear() {
    await invokeCommand("clear_auth_token");
  },
};
