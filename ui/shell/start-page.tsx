import { useEffect, useState } from "react";
import { useLocation } from "react-router-dom";

import { getAppConfig } from "./app-config";
import { invokeCommand } from "./bridge";

type HostStatus =
  | { state: "asking" }
  | { state: "ok"; patients: number }
  | { state: "failed"; error: string };

export function StartPage() {
  const location = useLocation();
  const [host, setHost] = useState<HostStatus>({ state: "asking" });

  useEffect(() => {
    let live = true;
    invokeCommand<number>("get_patient_count").then(
      (patients) => live && setHost({ state: "ok", patients }),
      (error: unknown) => live && setHost({ state: "failed", error: String(error) }),
    );
    return () => {
      live = false;
    };
  }, []);

  return (
    <main className="start-page" data-testid="start-page">
      <h1>
        Velmora <span lang="zh">维墨中医</span>
      </h1>
      <p className="start-page__path">{location.pathname}</p>
      {host.state === "ok" && (
        <p data-testid="host-status">Patients on record: {host.patients}</p>
      )}
      {host.state === "failed" && (
        <p className="error-box" data-testid="host-status">
          {host.error}
        </p>
      )}
      <p className="start-page__service">Cloud service: {getAppConfig().apiBaseUrl}</p>
    </main>
  );
}
