import { Link, useLocation, useNavigate } from "react-router-dom";

import gearUrl from "../assets/icon-gear.svg";
import logoutUrl from "../assets/icon-logout.svg";
import practitionerUrl from "../assets/avatar-practitioner.svg";
import taijiUrl from "../assets/logo-taiji.svg";
import { apiClient } from "../cloud/client";
import type { Account } from "../cloud/types";
import { invokeCommand } from "../host/bridge";
import type { DictionaryKey } from "../i18n/keys";
import { useI18n } from "../i18n/use-i18n";
import { LanguageSwitch } from "./language-switch";

interface NavEntry {
  label: DictionaryKey;
  to: string;
  /** Path prefixes that also light the entry up. */
  also?: string[];
}

const entries: NavEntry[] = [
  { label: "nav.patients", to: "/patients" },
  { label: "nav.schedule", to: "/schedule" },
  { label: "nav.knowledge", to: "/knowledge", also: ["/herbs", "/formulas", "/acupoints"] },
  { label: "nav.account", to: "/account" },
];

export function isEntryActive(path: string, entry: NavEntry): boolean {
  return [entry.to, ...(entry.also ?? [])].some((prefix) => path.startsWith(prefix));
}

/** "STANDARD · 42.50" */
export function tierAndBalance(user: Pick<Account, "tier" | "balance">): string {
  return `${String(user.tier).toUpperCase()} · ${Number(user.balance).toFixed(2)}`;
}

export function TopBar({ user }: { user: Account | null }) {
  const { t } = useI18n();
  const { pathname } = useLocation();
  const navigate = useNavigate();

  const signOut = async () => {
    await apiClient.clearToken().catch(() => {});
    await invokeCommand("set_audit_actor", { email: null }).catch(() => {});
    navigate("/login", { replace: true });
  };

  return (
    <header className="top-bar">
      <Link to="/patients" className="top-bar__brand">
        <img src={taijiUrl} alt="" width={30} height={30} />
        <span className="display top-bar__brand-name">{t("brand.title")}</span>
      </Link>
      <nav className="top-bar__nav">
        {entries.map((entry) => (
          <Link
            key={entry.to}
            to={entry.to}
            className={isEntryActive(pathname, entry) ? "top-bar__entry top-bar__entry--on" : "top-bar__entry"}
          >
            <span className="display-zh">{t(entry.label)}</span>
          </Link>
        ))}
      </nav>
      <div className="top-bar__gap" />
      <LanguageSwitch className="lang-switch--dark" />
      <Link
        to="/settings"
        title={t("nav.settings")}
        aria-label={t("nav.settings")}
        className={pathname === "/settings" ? "top-bar__icon top-bar__icon--on" : "top-bar__icon"}
      >
        <img src={gearUrl} alt="" width={20} height={20} />
      </Link>
      {user && (
        <div className="top-bar__user" data-testid="user-block">
          <span className="top-bar__user-name">{user.name}</span>
          <span className="top-bar__user-tier">{tierAndBalance(user)}</span>
        </div>
      )}
      <img className="top-bar__avatar" src={practitionerUrl} alt="" width={34} height={34} />
      <button type="button" className="top-bar__logout" title={t("common.logout")} onClick={signOut}>
        <img src={logoutUrl} alt="" width={16} height={16} />
        <span className="top-bar__logout-text">{t("common.logout")}</span>
      </button>
    </header>
  );
}
