import { type FormEvent, type InputHTMLAttributes, type ReactNode, useEffect, useState } from "react";
import { useNavigate } from "react-router-dom";

import googleUrl from "../assets/icon-google.svg";
import lockUrl from "../assets/icon-lock.svg";
import mailUrl from "../assets/icon-mail.svg";
import personUrl from "../assets/icon-person.svg";
import eyeOffUrl from "../assets/icon-eye-off.svg";
import eyeUrl from "../assets/icon-eye.svg";
import taijiUrl from "../assets/logo-taiji.svg";
import { apiClient } from "../cloud/client";
import { useI18n } from "../i18n/use-i18n";
import { type Message, messageText } from "../lib/error-text";
import { Field } from "./form-kit";
import { LanguageSwitch } from "./language-switch";
import { useLoad } from "./use-load";
import { openWebSite } from "./web-site";

type Mode = "login" | "signup";

interface IconFieldProps extends InputHTMLAttributes<HTMLInputElement> {
  /** The field's name for assistive technology; the icon and the placeholder show it. */
  label: string;
  icon: string;
  /** Drawn inside the field, after the input. */
  extra?: ReactNode;
}

/** An input with its icon; the web view's own validation checks it on submission. */
function IconField({ label, icon, extra, ...input }: IconFieldProps) {
  return (
    <div className="login__field">
      <Field label={label} hideLabel>
        <img src={icon} alt="" width={18} height={18} className="login__field-icon" />
        <input {...input} />
      </Field>
      {extra}
    </div>
  );
}

export function LoginScreen() {
  const { t, locale } = useI18n();
  const navigate = useNavigate();
  const [mode, setMode] = useState<Mode>("login");
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [name, setName] = useState("");
  const [passwordVisible, setPasswordVisible] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<Message | null>(null);
  const [googleNote, setGoogleNote] = useState(false);

  // A still-valid token skips the form; a refused one is left for the guard to discard.
  const me = useLoad(async () => (apiClient.getToken() ? apiClient.getMe() : null), []);
  const signedIn = me.status === "ready" && me.value !== null;
  useEffect(() => {
    if (signedIn) navigate("/patients", { replace: true });
  }, [signedIn, navigate]);

  const switchMode = (next: Mode) => {
    setMode(next);
    setError(null);
  };

  const submit = async (event: FormEvent, fallback: string, steps: () => Promise<unknown>) => {
    event.preventDefault();
    setBusy(true);
    setError(null);
    try {
      await steps();
      navigate("/patients", { replace: true });
    } catch (failure) {
      setError({ failure, fallbackText: fallback });
    } finally {
      setBusy(false);
    }
  };

  const logIn = (event: FormEvent) => submit(event, "Login failed", () => apiClient.login(email, password));
  const register = (event: FormEvent) =>
    submit(event, "Registration failed", async () => {
      await apiClient.register({ email, password, name });
      await apiClient.login(email, password);
    });

  const errorShown = error && messageText(error, t);

  const google = async () => {
    await openWebSite("/en");
    setGoogleNote(true);
  };

  const emailField = (
    <IconField
      label={t("common.email")}
      icon={mailUrl}
      type="email"
      name="email"
      required
      autoComplete="email"
      placeholder={t("common.email")}
      value={email}
      onChange={(e) => setEmail(e.target.value)}
    />
  );

  return (
    <div className="login-page">
      <LanguageSwitch className="login-page__lang" />
      <div className="login">
        <div className="login__art">
          <div className="login__brand">
            <img src={taijiUrl} alt="" width={40} height={40} />
            <div>
              <div className="login__brand-title display">{t("brand.title")}</div>
              <div className="login__brand-subtitle">{t("brand.subtitle")}</div>
            </div>
          </div>
          <p className="login__motto display">
            {locale === "zh" ? "融合传统辨证与现代智能" : "Classical Diagnosis, AI-assisted"}
          </p>
        </div>
        <div className="login__panel">
          <div className="login__small-brand">
            <img src={taijiUrl} alt="" width={28} height={28} />
            <span className="display">{t("brand.title")}</span>
          </div>
          <h1 className="login__title">{t("login.title")}</h1>
          <p className="login__subtitle muted">{t("login.subtitle")}</p>
          <div className="login__tabs" role="tablist">
            {(["login", "signup"] as const).map((tab) => (
              <button
                key={tab}
                type="button"
                role="tab"
                aria-selected={mode === tab}
                className={mode === tab ? "login__tab login__tab--on" : "login__tab"}
                onClick={() => switchMode(tab)}
              >
                {t(tab === "login" ? "login.signIn" : "login.signUp")}
              </button>
            ))}
          </div>
          {errorShown && (
            <div className="error-box" role="alert">
              {errorShown}
            </div>
          )}
          {mode === "login" ? (
            <form className="login__form" onSubmit={logIn} data-testid="login-form">
              {emailField}
              <IconField
                label={t("common.password")}
                icon={lockUrl}
                type={passwordVisible ? "text" : "password"}
                name="password"
                required
                autoComplete="current-password"
                placeholder={t("common.password")}
                value={password}
                onChange={(e) => setPassword(e.target.value)}
                extra={
                  <button
                    type="button"
                    className="login__eye"
                    aria-label={passwordVisible ? "Hide password" : "Show password"}
                    onClick={() => setPasswordVisible(!passwordVisible)}
                  >
                    <img src={passwordVisible ? eyeOffUrl : eyeUrl} alt="" width={18} height={18} />
                  </button>
                }
              />
              <button type="submit" className="btn btn--seal login__submit" disabled={busy}>
                {busy ? "..." : t("login.submit")}
              </button>
            </form>
          ) : (
            <form className="login__form" onSubmit={register} data-testid="signup-form">
              <IconField
                label={t("common.name")}
                icon={personUrl}
                type="text"
                name="name"
                required
                autoComplete="name"
                placeholder={t("common.name")}
                value={name}
                onChange={(e) => setName(e.target.value)}
              />
              {emailField}
              <IconField
                label={t("common.password")}
                icon={lockUrl}
                type="password"
                name="password"
                required
                minLength={8}
                autoComplete="new-password"
                placeholder={t("common.password")}
                value={password}
                onChange={(e) => setPassword(e.target.value)}
              />
              <button type="submit" className="btn btn--seal login__submit" disabled={busy}>
                {busy ? "..." : t("login.register")}
              </button>
            </form>
          )}
          <div className="login__or">
            <span>{t("common.or")}</span>
          </div>
          <button type="button" className="btn login__google" onClick={google}>
            <img src={googleUrl} alt="" width={18} height={18} />
            {t("login.google")}
          </button>
          {googleNote && <p className="login__note">{t("login.googleNote")}</p>}
        </div>
      </div>
    </div>
  );
}
