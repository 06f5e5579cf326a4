import { useRef, useState } from "react";

import { NoAnswerError } from "../cloud/api-client";
import { apiClient } from "../cloud/client";
import type { Account, Transaction } from "../cloud/types";
import type { DictionaryKey } from "../i18n/keys";
import { useI18n } from "../i18n/use-i18n";
import { errorText } from "../lib/error-text";
import { useSetBreadcrumb } from "../shell/breadcrumbs";
import { Card } from "../shell/card";
import { saveGeneratedFile } from "../shell/download";
import { DownloadNotice } from "../shell/download-notice";
import { useLoad } from "../shell/use-load";
import { openWebSite } from "../shell/web-site";
import "./admin.css";
import {
  amountTone,
  chargeLabel,
  creditText,
  defaultUsagePeriod,
  historyLimit,
  historyTypes,
  portalPath,
  signedCreditText,
  tierChip,
  transactionWhen,
  usageLimit,
  usageTypes,
} from "./credits";
import { usageCsv, usageCsvName } from "./usage-csv";

const creditCosts: { label: DictionaryKey; cost: number | null }[] = [
  { label: "account.creditDiagnosis", cost: 1 },
  { label: "account.creditTongue", cost: 1 },
  { label: "account.creditRefine", cost: 0.5 },
  { label: "account.creditLetter", cost: 1 },
  { label: "account.creditSearch", cost: null },
];

export function AccountScreen() {
  const { t } = useI18n();
  useSetBreadcrumb([{ label: t("nav.account") }]);
  const loaded = useLoad(
    () =>
      Promise.all([apiClient.getMe(), apiClient.getTransactions({ limit: historyLimit, type: historyTypes })]),
    [],
  );

  if (loaded.status === "loading") return <p className="admin-centred">{t("common.loading")}</p>;
  if (loaded.status === "failed") {
    const failure = loaded.error;
    const text =
      failure instanceof NoAnswerError
        ? errorText(failure)
        : failure instanceof Error
          ? `Error: ${failure.message}`
          : String(failure);
    return <p className="error-box admin-account__failure">{text}</p>;
  }
  const [account, history] = loaded.value;
  if (!account) return <p className="admin-centred">Not logged in</p>;
  return (
    <div className="admin-screen admin-account">
      <ProfileCard account={account} />
      <SubscriptionCard account={account} />
      <CreditPolicyCard />
      <HistoryCard history={Array.isArray(history) ? history : []} />
      <UsageCard />
    </div>
  );
}

function ProfileCard({ account }: { account: Account }) {
  const { t } = useI18n();
  return (
    <Card accent="ink" title={t("account.profile")}>
      <dl className="admin-facts">
        <dt>{t("common.name")}</dt>
        <dd>{account.name}</dd>
        <dt>{t("common.email")}</dt>
        <dd>{account.email}</dd>
        <dt>{t("account.verified")}</dt>
        <dd>
          {account.is_verified ? (
            <span className="tone-success">✓</span>
          ) : (
            <span className="tone-warning">{t("account.notVerified")}</span>
          )}
        </dd>
      </dl>
    </Card>
  );
}

function SubscriptionCard({ account }: { account: Account }) {
  const { t, locale } = useI18n();
  const chip = tierChip(account.tier);
  return (
    <Card accent="seal" title={t("account.subscription")}>
      <dl className="admin-facts">
        <dt>{t("account.tier")}</dt>
        <dd>
          <span className={`tier-chip tier-chip--${chip.tone}`}>{chip.label ? t(chip.label) : chip.text}</span>
        </dd>
        <dt>{t("account.credits")}</dt>
        <dd className="admin-balance">₵ {creditText(account.balance)}</dd>
      </dl>
      <div className="admin-portal">
        <p className="muted">{t("account.billingNote")}</p>
        <button type="button" className="btn btn--seal" onClick={() => void openWebSite(portalPath(locale))}>
          {t("account.openPortal")} ↗
        </button>
      </div>
    </Card>
  );
}

function CreditPolicyCard() {
  const { t } = useI18n();
  return (
    <Card accent="ink" title={t("account.creditPolicy")}>
      <p className="admin-policy__text">{t("account.creditPolicyDesc")}</p>
      <ul className="admin-policy__costs">
        {creditCosts.map(({ label, cost }) => (
          <li key={label}>
            <span>{t(label)}</span>
            {cost === null ? (
              <span className="tone-success">{t("account.creditFree")}</span>
            ) : (
              <span className="admin-credits">₵ {cost}</span>
            )}
          </li>
        ))}
      </ul>
      <p className="muted admin-policy__text">{t("account.creditPolicyNote")}</p>
    </Card>
  );
}

function HistoryCard({ history }: { history: Transaction[] }) {
  const { t, locale } = useI18n();
  return (
    <Card accent="gold" title={t("account.transactions")}>
      {history.length === 0 ? (
        <p className="muted">{t("account.noTransactions")}</p>
      ) : (
        <ul className="ledger">
          {history.map((entry) => (
            <li key={entry.id} className="ledger__row" data-testid="history-row">
              <span className={`ledger__amount tone-${amountTone(entry.amount)}`}>{signedCreditText(entry.amount)}</span>
              <span className="ledger__description">{entry.description}</span>
              <span className="ledger__when">{transactionWhen(entry, locale)}</span>
            </li>
          ))}
        </ul>
      )}
    </Card>
  );
}

interface UsageList {
  entries: Transaction[];
  /** The period the entries were asked for, which names the CSV file. */
  start: string;
  end: string;
}

function UsageCard() {
  const { t, locale } = useI18n();
  const [open, setOpen] = useState(false);
  const [period, setPeriod] = useState(() => defaultUsagePeriod(new Date()));
  const [usage, setUsage] = useState<UsageList>({ entries: [], ...period });
  const [loading, setLoading] = useState(false);
  const latestQuery = useRef(0);

  const query = async () => {
    const asked = ++latestQuery.current;
    const { start, end } = period;
    setLoading(true);
    try {
      const entries = await apiClient.getTransactions({ limit: usageLimit, type: usageTypes, startDate: start, endDate: end });
      // An answer to an older query never replaces a newer one's.
      if (asked === latestQuery.current) setUsage({ entries: Array.isArray(entries) ? entries : [], start, end });
    } catch {
      // A failed query keeps the list shown.
    } finally {
      if (asked === latestQuery.current) setLoading(false);
    }
  };

  const download = () => {
    saveGeneratedFile(usageCsv(usage.entries), usageCsvName(usage.start, usage.end), "text/csv");
  };

  if (!open) {
    return (
      <Card title={t("account.usageDetails")}>
        <div className="usage__closed">
          <p className="muted">{t("account.usageHint")}</p>
          <button
            type="button"
            className="btn btn--ink"
            onClick={() => {
              setOpen(true);
              void query();
            }}
          >
            {t("account.usageDetails")}
          </button>
        </div>
      </Card>
    );
  }
  return (
    <Card title={t("account.usageDetails")}>
      <div className="usage__controls">
        <label className="usage__date">
          <span>{t("account.startDate")}</span>
          <input type="date" value={period.start} onChange={(e) => setPeriod({ ...period, start: e.target.value })} />
        </label>
        <label className="usage__date">
          <span>{t("account.endDate")}</span>
          <input type="date" value={period.end} onChange={(e) => setPeriod({ ...period, end: e.target.value })} />
        </label>
        <button type="button" className="btn btn--ink" onClick={() => void query()}>
          {t("account.query")}
        </button>
        {usage.entries.length > 0 && (
          <button type="button" className="btn btn--seal" onClick={download}>
            {t("account.download")}
          </button>
        )}
      </div>
      <DownloadNotice className="usage__report" />
      {loading ? (
        <p className="muted">{t("common.loading")}</p>
      ) : usage.entries.length === 0 ? (
        <p className="muted">{t("account.noUsageRecords")}</p>
      ) : (
        <ul className="ledger usage__list">
          {usage.entries.map((entry) => {
            const label = chargeLabel(entry.type);
            return (
              <li key={entry.id} className="ledger__row" data-testid="usage-row">
                <span className="ledger__amount tone-danger">{creditText(entry.amount)}</span>
                <span className="ledger__type">{label ? t(label) : entry.type}</span>
                <span className="ledger__description">{entry.description}</span>
                <span className="ledger__when">{transactionWhen(entry, locale)}</span>
              </li>
            );
          })}
        </ul>
      )}
    </Card>
  );
}
