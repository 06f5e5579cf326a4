import { invokeCommand } from "../host/bridge";
import { getAppConfig } from "../lib/app-config";

/**
 * Opens a page of the product web site (`path` below `siteBaseUrl`) in the default browser, or
 * in a new window of the web view when the host cannot.
 */
export async function openWebSite(path: string): Promise<void> {
  const url = `${getAppConfig().siteBaseUrl}${path}`;
  try {
    await invokeCommand("open_url", { url });
  } catch {
    window.open(url, "_blank");
  }
}
