import { useEffect } from "react";

import { invokeCommand } from "../host/bridge";
import { useServerUnreachable } from "../host/server-reach";
import { useI18n } from "../i18n/use-i18n";

/** How often the seat asks again while the clinic server does not answer. */
export const SERVER_RETRY_MS = 10_000;

/**
 * Says, above every screen, that the clinic server cannot be reached, from the first command that
 * found it so until one that did not. Meanwhile one small read every `SERVER_RETRY_MS` lets the
 * host reconnect, so the banner goes once the server is back even when no one clicks.
 */
export function ServerBanner() {
  const { t } = useI18n();
  const unreachable = useServerUnreachable();
  useEffect(() => {
    if (!unreachable) return;
    const timer = setInterval(() => void invokeCommand("get_patient_count").catch(() => {}), SERVER_RETRY_MS);
    return () => clearInterval(timer);
  }, [unreachable]);
  if (!unreachable) return null;
  return (
    <p className="offline-banner server-banner" role="alert">
      {t("server.unreachableBanner")}
    </p>
  );
}
