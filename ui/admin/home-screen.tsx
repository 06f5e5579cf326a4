import { Link } from "react-router-dom";

import { invokeCommand } from "../host/bridge";
import { useI18n } from "../i18n/use-i18n";
import { useLoad } from "../shell/use-load";
import { offsiteWarning } from "./offsite";

import "./admin.css";

// The home screen speaks Chinese in both interface languages.
const shortcuts = [
  { to: "/consultation", badge: "诊", title: "新建问诊", description: "AI辨证论治" },
  { to: "/patients", badge: "患", title: "患者管理", description: "本地患者档案" },
  { to: "/herbs", badge: "草", title: "本草查询", description: "药材检索" },
  { to: "/formulas", badge: "方", title: "方剂查询", description: "经典方剂库" },
];

export function HomeScreen() {
  return (
    <div className="admin-screen home">
      <h1 className="admin-heading">欢迎回来</h1>
      <p className="admin-subtitle">数字诊室 · AI辅助中医临床决策</p>
      <OffsiteWarning now={new Date()} />
      <nav className="home__shortcuts">
        {shortcuts.map((shortcut) => (
          <Link key={shortcut.to} to={shortcut.to} className="card card--normal home__shortcut">
            <span className="home__badge" aria-hidden="true">
              {shortcut.badge}
            </span>
            <span className="home__texts">
              <span className="home__title">{shortcut.title}</span>
              <span className="home__description">{shortcut.description}</span>
            </span>
          </Link>
        ))}
      </nav>
    </div>
  );
}

/** A word when the off-site copies have fallen behind or lost their folder; a status that cannot be read says nothing. */
export function OffsiteWarning({ now }: { now: Date }) {
  const { t } = useI18n();
  const status = useLoad(() => invokeCommand("get_offsite_status"), []);
  const warning = status.status === "ready" ? offsiteWarning(status.value, now) : null;
  if (!warning) return null;
  return (
    <p className="warning-box home__warning" role="alert" data-testid="offsite-warning">
      {t(warning.key, warning.params)} <Link to="/settings">{t("offsite.openSettings")}</Link>
    </p>
  );
}
