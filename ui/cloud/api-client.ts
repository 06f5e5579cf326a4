import { LocalisedError } from "../lib/error-text";
import type {
  Account,
  AnalyticsSummary,
  Acupoint,
  Balance,
  ClassicPassage,
  DiagnosisRequest,
  DiagnosisResult,
  Formula,
  FormulaComparison,
  Herb,
  InsurancePlan,
  Insurer,
  LetterRequest,
  LetterResponse,
  LoginResponse,
  ReferenceFilter,
  RegisterRequest,
  ReportType,
  TextSearchHit,
  TongueAnalysis,
  Transaction,
  TransactionQuery,
  TranslationPayload,
  TranslationResponse,
} from "./types";

/** An answered request whose status lies outside 200–299. */
export class ApiError extends Error {
  readonly status: number;

  constructor(message: string, status: number) {
    super(message);
    this.name = "ApiError";
    this.status = status;
  }
}

/** Why a request got no answer. */
export type NoAnswerReason = "unreachable" | "timeout";

/**
 * A request that got no answer: the service could not be reached, or did not answer before the
 * call's deadline. Nothing is known of what the service did with it, so it says nothing about
 * the token either.
 */
export class NoAnswerError extends LocalisedError {
  readonly reason: NoAnswerReason;

  constructor(reason: NoAnswerReason, cause?: unknown) {
    super(
      reason === "timeout" ? "cloud.timeout" : "cloud.unreachable",
      reason === "timeout" ? "The service did not answer in time" : "Cannot reach the service",
      { cause },
    );
    this.name = "NoAnswerError";
    this.reason = reason;
  }
}

/** How long an ordinary call waits for its whole answer, retry included. */
export const ORDINARY_DEADLINE_MS = 20_000;
/** How long the AI calls (diagnosis, tongue analysis, refinement, letters) wait. */
export const AI_DEADLINE_MS = 120_000;

/** Where the bearer token survives restarts (the platform credential store in the app). */
export interface TokenStore {
  load(): Promise<string | null>;
  save(token: string): Promise<void>;
  clear(): Promise<void>;
}

export interface RequestOptions {
  method?: string;
  body?: BodyInit | null;
  headers?: Record<string, string>;
  /** Milliseconds before the call gives up; `ORDINARY_DEADLINE_MS` when not given. */
  deadline?: number;
}

export interface ApiClientOptions {
  baseUrl: string;
  tokenStore: TokenStore;
  /** Defaults to the global fetch, looked up at call time. */
  fetch?: typeof fetch;
}

type QueryValue = string | number | boolean | null | undefined;

/** Form-encodes the entries that `keep` accepts, in the order given. */
function buildQuery(entries: [string, QueryValue][], keep: (value: QueryValue) => boolean): string {
  const query = new URLSearchParams();
  for (const [key, value] of entries) {
    if (keep(value)) query.append(key, String(value));
  }
  return query.toString();
}

const isNonEmpty = (value: QueryValue) => value !== undefined && value !== null && value !== "";
const isTruthy = (value: QueryValue) => Boolean(value);

function errorMessage(body: unknown, status: number): string {
  const detail = (body as { detail?: unknown } | null)?.detail;
  if (detail !== undefined && detail !== null) {
    // FastAPI-style validation errors carry a list; show it as JSON rather than "[object Object]".
    const text = typeof detail === "string" ? detail : JSON.stringify(detail);
    if (text !== "") return text;
  }
  return `API error: ${status}`;
}

export class ApiClient {
  private readonly baseUrl: string;
  private readonly tokenStore: TokenStore;
  private readonly fetchImpl?: typeof fetch;
  private token: string | null = null;
  private readonly unanswered = new Set<(failure: NoAnswerError) => void>();

  constructor(options: ApiClientOptions) {
    this.baseUrl = options.baseUrl;
    this.tokenStore = options.tokenStore;
    this.fetchImpl = options.fetch;
  }

  // ---- Token ----

  /** Reads the persisted token once at start, before the sign-in guard decides. */
  async loadToken(): Promise<void> {
    this.token = await this.tokenStore.load();
  }

  getToken(): string | null {
    return this.token;
  }

  async setToken(token: string): Promise<void> {
    this.token = token;
    await this.tokenStore.save(token);
  }

  async clearToken(): Promise<void> {
    this.token = null;
    await this.tokenStore.clear();
  }

  /** Calls `listener` whenever a call ends without an answer from the service; answers the way to stop. */
  onNoAnswer(listener: (failure: NoAnswerError) => void): () => void {
    this.unanswered.add(listener);
    return () => void this.unanswered.delete(listener);
  }

  // ---- Transport ----

  async request<T>(path: string, options: RequestOptions = {}): Promise<T> {
    return this.exchange(path, options, { "Content-Type": "application/json" }, async (response) =>
      response.status === 204 ? (undefined as T) : ((await response.json()) as T),
    );
  }

  /**
   * Sends one call and reads its answer with `read`, all within the call's deadline. A read
   * (GET) that gets no answer is sent once more, as a dropped connection is often a stale one;
   * anything else is never sent twice, since the first may have charged credits or written.
   */
  private async exchange<T>(
    path: string,
    options: RequestOptions,
    baseHeaders: Record<string, string>,
    read: (response: Response) => Promise<T>,
  ): Promise<T> {
    const method = options.method ?? "GET";
    const headers: Record<string, string> = { ...baseHeaders, ...options.headers };
    const token = this.getToken();
    if (token) headers.Authorization = `Bearer ${token}`;
    const doFetch = this.fetchImpl ?? fetch;
    const abort = new AbortController();
    const init: RequestInit = { method, body: options.body, headers, signal: abort.signal };

    const attempt = async (): Promise<T> => {
      let response: Response;
      try {
        response = await doFetch(this.baseUrl + path, init);
      } catch (failure) {
        throw new NoAnswerError("unreachable", failure);
      }
      if (response.status < 200 || response.status > 299) {
        let body: unknown = {};
        try {
          body = await response.json();
        } catch {
          // An HTML error page or an empty body still yields the generic message.
        }
        throw new ApiError(errorMessage(body, response.status), response.status);
      }
      try {
        return await read(response);
      } catch (failure) {
        // A connection lost in the middle of the body is no answer; a body that is not JSON is.
        throw failure instanceof TypeError ? new NoAnswerError("unreachable", failure) : failure;
      }
    };
    const attempts = async (): Promise<T> => {
      try {
        return await attempt();
      } catch (failure) {
        if (method !== "GET" || !(failure instanceof NoAnswerError) || abort.signal.aborted) throw failure;
        return attempt();
      }
    };

    let timer: ReturnType<typeof setTimeout> | undefined;
    const deadline = new Promise<never>((_, reject) => {
      timer = setTimeout(() => {
        reject(new NoAnswerError("timeout"));
        abort.abort();
      }, options.deadline ?? ORDINARY_DEADLINE_MS);
    });
    try {
      // The race, not the abort alone, ends the wait: a transport may ignore the signal.
      return await Promise.race([attempts(), deadline]);
    } catch (failure) {
      if (failure instanceof NoAnswerError) for (const listener of [...this.unanswered]) listener(failure);
      throw failure;
    } finally {
      clearTimeout(timer);
    }
  }

  private post<T>(path: string, body: unknown, deadline?: number): Promise<T> {
    return this.request<T>(path, { method: "POST", body: JSON.stringify(body), deadline });
  }

  // ---- Account ----

  async login(email: string, password: string): Promise<LoginResponse> {
    const answer = await this.post<LoginResponse>("/auth/login", { email, password });
    await this.setToken(answer.access_token);
    return answer;
  }

  register(data: RegisterRequest): Promise<unknown> {
    return this.post("/auth/register", data);
  }

  getMe(): Promise<Account> {
    return this.request("/auth/me");
  }

  getBalance(): Promise<Balance> {
    return this.request("/billing/balance");
  }

  getTransactions(query: TransactionQuery = {}): Promise<Transaction[]> {
    const params = buildQuery(
      [
        ["limit", query.limit],
        ["offset", query.offset],
        ["type", query.type],
        ["start_date", query.startDate],
        ["end_date", query.endDate],
      ],
      isTruthy,
    );
    return this.request(`/billing/transactions?${params}`);
  }

  /** The CSV export is opened as a plain address, so the token has to travel in the query. */
  getTransactionsExportUrl(startDate?: string, endDate?: string): string {
    const params = buildQuery(
      [
        ["start_date", startDate],
        ["end_date", endDate],
        ["token", this.getToken()],
      ],
      isNonEmpty,
    );
    return `${this.baseUrl}/billing/transactions/export?${params}`;
  }

  // ---- AI services ----

  diagnose(request: DiagnosisRequest): Promise<DiagnosisResult> {
    return this.post("/diagnosis/", request, AI_DEADLINE_MS);
  }

  /** Multipart upload: the transport writes the Content-Type with its boundary. */
  async analyzeTongue(image: Blob): Promise<TongueAnalysis> {
    const form = new FormData();
    form.append("image", image);
    return this.exchange("/tongue-analysis/", { method: "POST", body: form, deadline: AI_DEADLINE_MS }, {}, (response) =>
      response.json() as Promise<TongueAnalysis>,
    );
  }

  translateReport(reportType: ReportType, payload: TranslationPayload): Promise<TranslationResponse> {
    return this.post("/translation/report", { report_type: reportType, payload }, AI_DEADLINE_MS);
  }

  generateLetter(request: LetterRequest): Promise<LetterResponse> {
    return this.post("/letters/generate", request, AI_DEADLINE_MS);
  }

  // ---- Reference knowledge ----

  searchTexts(query: string, topK = 10): Promise<TextSearchHit[]> {
    return this.post("/search/", { query, top_k: topK });
  }

  searchHerbs(filter: ReferenceFilter = {}): Promise<Herb[]> {
    return this.request(`/herbs/?${this.filterQuery(filter)}`);
  }

  searchFormulas(filter: ReferenceFilter = {}): Promise<Formula[]> {
    return this.request(`/formulas/?${this.filterQuery(filter)}`);
  }

  searchAcupoints(filter: ReferenceFilter = {}): Promise<Acupoint[]> {
    return this.request(`/acupoints/?${this.filterQuery(filter)}`);
  }

  getMeridians(): Promise<string[]> {
    return this.request("/acupoints/meridians/list");
  }

  compareFormulas(formulaA: string, formulaB: string): Promise<FormulaComparison> {
    return this.post("/formulas/compare", { formula_a: formulaA, formula_b: formulaB });
  }

  searchClassics(q: string, limit = 10): Promise<ClassicPassage[]> {
    return this.request(`/classics/search?${new URLSearchParams({ q, limit: String(limit) })}`);
  }

  private filterQuery(filter: ReferenceFilter): string {
    return buildQuery(Object.entries(filter) as [string, QueryValue][], isNonEmpty);
  }

  // ---- Analytics ----

  getAnalyticsSummary(): Promise<AnalyticsSummary> {
    return this.request("/analytics/summary");
  }

  // ---- Insurer directory ----

  getInsurers(country?: string): Promise<Insurer[]> {
    return this.request(`/insurers/?${buildQuery([["country", country]], isNonEmpty)}`);
  }

  // Identifiers are encoded so that one containing "/" or "?" cannot reach another endpoint.
  getInsurer(id: string): Promise<Insurer> {
    return this.request(`/insurers/${encodeURIComponent(id)}`);
  }

  getPlans(insurerId: string): Promise<InsurancePlan[]> {
    return this.request(`/insurers/${encodeURIComponent(insurerId)}/plans`);
  }

  getPlan(id: string): Promise<InsurancePlan> {
    return this.request(`/insurers/plans/${encodeURIComponent(id)}`);
  }
}
