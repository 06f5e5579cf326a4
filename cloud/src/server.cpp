/*
 * Serves the cloud API over HTTP on the loopback address. The constructor opens the account store,
 * loads the reference data and builds the engines before it registers the routes, whose handlers
 * use those objects for as long as the server runs. Callers then use bind(), run() and, to end it,
 * stop(). A request first meets any staged fault, then its route, which usually signs the caller
 * in, reads the input, does the work and answers JSON. Handlers report refusals by throwing, and
 * one exception handler turns these into responses.
 */
#include "server.h"

#include <algorithm>
#include <csignal>
#include <iostream>
#include <regex>
#include <stdexcept>

#include <httplib.h>

#include "diagnosis_engine.h"
#include "http_support.h"
#include "letters.h"
#include "reference_data.h"
#include "report_refinement.h"
#include "text_match.h"
#include "tongue_analysis.h"

namespace velmora::cloud {
namespace {

constexpr const char* kAllowedOrigin = "velmora://localhost";
// Prices are in cents, so 50 is shown to callers as 0.50.
constexpr Cents kDiagnosisCost = 100, kTongueCost = 100, kRefineCost = 50, kLetterCost = 100;

// Registration and login both pass addresses through here, so case and outer blanks do not matter
// when signing in. A blank address gives an empty string.
std::string normalised_email(std::string email) {
    size_t first = email.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    email = email.substr(first, email.find_last_not_of(" \t") - first + 1);
    std::transform(email.begin(), email.end(), email.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return email;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx). "é" is stored as C3 A9 and
// counts as one.
size_t code_points(const std::string& text) {
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// The balance leaves as a decimal amount: 1250 cents become 12.5.
json account_json(const Account& account) {
    return {{"id", account.id},     {"email", account.email},
            {"name", account.name}, {"is_verified", account.is_verified},
            {"tier", account.tier}, {"balance", static_cast<double>(account.balance) / 100.0}};
}

// Gives an empty string for a missing header, another scheme or a token with blanks inside, which
// callers answer with 401. The scheme's first letter may be in either case, the rest must be lower
// case.
std::string bearer_token(const httplib::Request& req) {
    std::string header = req.get_header_value("Authorization");
    static const std::regex bearer(R"(^\s*[Bb]earer\s+(\S+)\s*$)");
    std::smatch match;
    return std::regex_match(header, match, bearer) ? match[1].str() : std::string();
}

// Who a diagnosis was for, as far as the request tells: the caller's own patient id when it
// sends one, else the patient's profile, so repeat visits of one patient count once.
std::string patient_key(const json& request) {
    // The "id:" and "profile:" prefixes keep the two kinds of key from ever being equal.
    if (std::string id = optional_text(request, "patient_id"); !id.empty()) return "id:" + id;
    std::string gender = optional_text(request, "gender");
    auto age = request.find("age");
    std::vector<std::string> allergies;
    for (const auto& item : optional_array(request, "allergies"))
        allergies.push_back(fold(item.get<std::string>()));
    // Sorted so that the same allergies listed in another order give the same key.
    std::sort(allergies.begin(), allergies.end());
    // With nothing known about the patient the key is empty, rather than one profile shared by all
    // such requests.
    if (gender.empty() && (age == request.end() || age->is_null()) && allergies.empty()) return {};
    // Gender "F", age 40 and allergies that fold to "b" and "a" give "profile:F|40|a|b".
    std::string key = "profile:" + gender + "|" + (age != request.end() ? age->dump() : "");
    for (const auto& allergy : allergies) key += "|" + allergy;
    return key;
}

// One CSV value: quoted, inner quotes doubled.
std::string csv(const std::string& value) {
    // Quoting every value lets descriptions hold commas and line breaks; a"b becomes "a""b".
    std::string out = "\"";
    for (char c : value) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// With `sign`, 1.5 becomes "+1.50"; negative amounts carry their own minus and zero gets no sign.
std::string money(double value, bool sign) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, sign && value > 0 ? "+%.2f" : "%.2f", value);
    return buffer;
}

// The refusals the HTTP layer makes before any route runs.
std::string status_text(int status) {
    switch (status) {
        case 400:
            return "Bad Request";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 413:
            return "Payload Too Large";
        case 414:
            return "URI Too Long";
        default:
            return "HTTP error " + std::to_string(status);
    }
}

}  // namespace

// The order matters: the data directory must exist before the database is opened in it, the engine
// needs the reference, and the refiner needs both the reference and the engine's rules. A failure
// in any step throws, so no half-built server is left.
CloudServer::CloudServer(const ServerOptions& options) : faults_(options.faults) {
    std::filesystem::create_directories(options.data_dir);
    accounts_ = std::make_unique<AccountStore>(options.data_dir / "cloud.db", options.clock);
    reference_ = std::make_unique<ReferenceData>(options.seed_dir);
    engine_ = std::make_unique<DiagnosisEngine>(options.seed_dir / "patterns.json", *reference_);
    refiner_ = std::make_unique<ReportRefiner>(options.seed_dir / "glossary.json", *reference_,
                                               engine_->rules());
    http_ = std::make_unique<httplib::Server>();
    add_routes();
}

// Defined here, where the types the unique_ptr members point to are complete, as deleting them
// requires.
CloudServer::~CloudServer() = default;

// Port 0 lets the system pick a free port, so callers must use the returned number rather than the
// one they passed. Throws when the port cannot be bound.
int CloudServer::bind(int port) {
    int bound = port == 0 ? http_->bind_to_any_port("127.0.0.1")
                          : (http_->bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound < 0) throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
    return bound;
}

// Blocks until stop() is called from elsewhere, and needs a successful bind() first. Ignoring
// SIGPIPE applies to the whole process.
void CloudServer::run() {
    // A caller that goes away in the middle of an answer must not end the service.
    std::signal(SIGPIPE, SIG_IGN);
    http_->listen_after_bind();
}

void CloudServer::stop() {
    stopping_ = true;  // lets held connections go, so the workers can be joined
    // Must come after the flag is set: a worker still holding a hung connection would otherwise
    // keep the server from finishing.
    http_->stop();
}

bool CloudServer::running() const {
    return http_->is_running();
}

void CloudServer::add_routes() {
    httplib::Server& http = *http_;
    AccountStore& accounts = *accounts_;
    ReferenceData& reference = *reference_;

    // Set as a default so that refusals carry the header too; without it a browser page could not
    // read the error detail.
    http.set_default_headers({{"Access-Control-Allow-Origin", kAllowedOrigin}});
    // Answers CORS preflights for every path. Browsers send these without the Authorization
    // header, so no sign-in is asked for, and they may reuse the answer for 600 seconds.
    http.Options(".*", [](const httplib::Request&, httplib::Response& res) {
        res.status = 204;
        res.set_header("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
        res.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type");
        res.set_header("Access-Control-Max-Age", "600");
    });
    http.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr failure) {
            // The catches run from special to general: json::exception derives from
            // std::exception, so it must come before it or bad input would be answered with 500.
            try {
                std::rethrow_exception(failure);
            } catch (const HttpError& e) {
                send_json(res, {{"detail", e.what()}}, e.status());
                if (e.status() == 401) res.set_header("WWW-Authenticate", "Bearer");
            } catch (const json::exception& e) {
                // Covers values of the wrong type that a handler reads with get<>(), so handlers
                // need not check each one themselves.
                send_json(res, {{"detail", std::string("Invalid request: ") + e.what()}}, 422);
            } catch (const std::exception& e) {
                // Unexpected failures are logged here in full, while the caller sees only a
                // general message.
                std::cerr << "velmora-cloud: " << e.what() << "\n";
                send_json(res, {{"detail", "Internal server error"}}, 500);
            }
        });
    // Routing failures (unknown path, unsupported method) answer JSON like every refusal.
    http.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
            // This handler also runs for error responses that already have a body, such as those
            // from the exception handler; the test keeps their detail from being replaced.
            if (res.body.empty()) send_json(res, {{"detail", status_text(res.status)}}, res.status);
            return httplib::Server::HandlerResponse::Handled;
        }));

    // Staged faults answer before any route runs, so the route does no work and charges nothing.
    if (!faults_.empty())
        http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            // With no matching fault, Unhandled lets the request go on to its route as usual.
            const Fault* fault = matching_fault(faults_, req.method, req.path);
            if (!fault) return httplib::Server::HandlerResponse::Unhandled;
            if (fault->kind == Fault::Kind::Status) {
                send_json(res, {{"detail", "Staged fault: the service failed"}}, fault->status);
                return httplib::Server::HandlerResponse::Handled;
            }
            // The handler is not given the socket itself, so it is looked up by the connection's
            // two port numbers.
            int socket = connection_socket(req.local_port, req.remote_port);
            if (socket < 0) throw std::runtime_error("staged fault: the connection is not found");
            // A hang holds the connection first and then falls through to the cut; the remaining
            // kinds are cut at once.
            if (fault->kind == Fault::Kind::Hang) hold_silently(socket, stopping_);
            // Whatever the HTTP layer writes next finds the connection closed.
            cut_connection(socket);
            return httplib::Server::HandlerResponse::Handled;
        });

    // Throws 401 when no token is sent. This lambda is a local of add_routes(), so the routes must
    // capture it by copy; by reference it would dangle once add_routes() returns. The store it
    // refers to belongs to the server and lives on.
    auto signed_in = [&accounts](const httplib::Request& req) {
        std::string token = bearer_token(req);
        if (token.empty()) throw HttpError(401, "Not authenticated");
        return accounts.authenticate(token);
    };

    // Accounts.
    http.Post("/api/auth/register", [&](const httplib::Request& req, httplib::Response& res) {
        json body = parse_object_body(req);
        std::string email = normalised_email(required_text(body, "email"));
        // Asks for exactly one "@", a dot somewhere after it with text on both sides, and no
        // blanks. It checks the form alone, not whether the address exists.
        static const std::regex shape(R"([^@\s]+@[^@\s]+\.[^@\s]+)");
        if (!std::regex_match(email, shape)) invalid("Field 'email' is not an e-mail address");
        std::string password = optional_text(body, "password");
        // Counts characters, not bytes: three Chinese characters take nine bytes in UTF-8 but are
        // still too short.
        if (code_points(password) < 8) invalid("Password must be at least 8 characters");
        std::string name = required_text(body, "name");
        send_json(res, account_json(accounts.create_account(email, name, password)), 201);
    });
    http.Post("/api/auth/login", [&](const httplib::Request& req, httplib::Response& res) {
        json body = parse_object_body(req);
        std::string email = normalised_email(required_text(body, "email"));
        std::string token = accounts.login(email, required_text(body, "password"));
        send_json(res, {{"access_token", token}, {"token_type", "bearer"}});
    });
    http.Get("/api/auth/me", [=](const httplib::Request& req, httplib::Response& res) {
        send_json(res, account_json(signed_in(req)));
    });

    // AI work: done first, charged only once it has succeeded.
    http.Post("/api/diagnosis/?",
              [&, signed_in](const httplib::Request& req, httplib::Response& res) {
                  Account account = signed_in(req);
                  json body = parse_object_body(req);
                  // If diagnose() throws, the handler ends here and nothing is charged or
                  // recorded. The paid routes below keep the same order.
                  json result = engine_->diagnose(body);
                  // The first pattern stands for the whole diagnosis in the charge text and the
                  // record, so the engine must return at least one. This is a reference into
                  // `result`, which has to stay alive while it is used.
                  const json& primary = result["patterns"][0];
                  // A charge that throws also stops the record and the answer, so an unpaid result
                  // is never sent.
                  accounts.charge(account.id, kDiagnosisCost, "diagnosis",
                                  "AI diagnosis: " + primary["pattern_name_en"].get<std::string>());
                  accounts.record_diagnosis(
                      account.id, patient_key(body), primary["pattern_name_cn"].get<std::string>(),
                      result["herbal_treatment"][0]["formula_name_cn"].get<std::string>());
                  send_json(res, result);
              });
    http.Post("/api/tongue-analysis/?", [&, signed_in](const httplib::Request& req,
                                                       httplib::Response& res) {
        Account account = signed_in(req);
        // The photo comes as a multipart form part, not JSON; a request without it is refused
        // before any analysis.
        if (!req.has_file("image")) invalid("Form part 'image' is required");
        json result = analyze_tongue(req.get_file_value("image").content);
        accounts.charge(account.id, kTongueCost, "tongue_analysis", "Tongue photo analysis");
        send_json(res, result);
    });
    http.Post("/api/translation/report", [&, signed_in](const httplib::Request& req,
                                                        httplib::Response& res) {
        Account account = signed_in(req);
        // The charge text below takes the type from the result, where refine() has already limited
        // it to "soap" or "clinical".
        json result = refiner_->refine(parse_object_body(req));
        accounts.charge(account.id, kRefineCost, "translation",
                        "AI report refinement (" + result["report_type"].get<std::string>() + ")");
        send_json(res, result);
    });
    http.Post("/api/letters/generate", [&, signed_in](const httplib::Request& req,
                                                      httplib::Response& res) {
        Account account = signed_in(req);
        json result = generate_letter(parse_object_body(req));
        accounts.charge(account.id, kLetterCost, "letter",
                        "Letter generation (" + result["letter_type"].get<std::string>() + ")");
        send_json(res, result);
    });

    // Credits.
    http.Get("/api/billing/balance", [=](const httplib::Request& req, httplib::Response& res) {
        Account account = signed_in(req);
        send_json(res, {{"balance", static_cast<double>(account.balance) / 100.0},
                        {"tier", account.tier}});
    });
    http.Get("/api/billing/transactions",
             [&, signed_in](const httplib::Request& req, httplib::Response& res) {
                 Account account = signed_in(req);
                 TransactionQuery query;
                 // Returns 50 rows unless told otherwise and at most 1000 a call; older or further
                 // rows are reached through `offset`.
                 query.limit = query_int(req, "limit", 50, 1, 1000);
                 query.offset = query_int(req, "offset", 0, 0, 1'000'000'000);
                 query.types = split_list(req.get_param_value("type"));
                 query.start_date = query_date(req, "start_date");
                 query.end_date = query_date(req, "end_date");
                 send_json(res, accounts.transactions(account.id, query));
             });
    // A download opened as a plain address, so the token may come in the query; it is never
    // logged.
    http.Get("/api/billing/transactions/export", [&](const httplib::Request& req,
                                                     httplib::Response& res) {
        // A token parameter takes precedence over the header even when it is empty, in which case
        // the answer is 401.
        std::string token =
            req.has_param("token") ? req.get_param_value("token") : bearer_token(req);
        if (token.empty()) throw HttpError(401, "Not authenticated");
        Account account = accounts.authenticate(token);
        TransactionQuery query;
        // The export has no paging, so the limit is set high enough to take in a whole history in
        // one file.
        query.limit = 1'000'000;
        query.charges_only = true;
        query.start_date = query_date(req, "start_date");
        query.end_date = query_date(req, "end_date");
        std::string body =
            "\"Date\",\"Time\",\"Type\",\"Amount\",\"Balance After\",\"Description\"";
        for (const auto& row : accounts.transactions(account.id, query)) {
            // Expects the form YYYY-MM-DDTHH:MM: characters 0 to 9 are the date and 11 to 15 the
            // time. A text shorter than 11 characters would make substr throw.
            std::string at = row["created_at"];
            body += "\n" + csv(at.substr(0, 10)) + "," + csv(at.substr(11, 5)) + "," +
                    csv(row["type"]) + "," + csv(money(row["amount"], true)) + "," +
                    csv(money(row["balance_after"], false)) + "," + csv(row["description"]);
        }
        // Without a date range the file is called "usage_all_all.csv"; a given start or end takes
        // the place of its "all".
        std::string name = "usage_" + query.start_date.value_or("all") + "_" +
                           query.end_date.value_or("all") + ".csv";
        res.set_header("Content-Disposition", "attachment; filename=\"" + name + "\"");
        res.set_content(body, "text/csv; charset=utf-8");
    });

    // Reference knowledge; searches are free.
    http.Get("/api/herbs/?", [&, signed_in](const httplib::Request& req, httplib::Response& res) {
        // The account is not needed here; the call is made for its 401, so that reference data is
        // open to signed-in callers only.
        signed_in(req);
        send_json(
            res, reference.search_herbs(req.get_param_value("q"), req.get_param_value("meridian")));
    });
    http.Get("/api/formulas/?",
             [&, signed_in](const httplib::Request& req, httplib::Response& res) {
                 signed_in(req);
                 send_json(res, reference.search_formulas(req.get_param_value("q")));
             });
    http.Post("/api/formulas/compare",
              [&, signed_in](const httplib::Request& req, httplib::Response& res) {
                  signed_in(req);
                  json body = parse_object_body(req);
                  send_json(res, reference.compare_formulas(required_text(body, "formula_a"),
                                                            required_text(body, "formula_b")));
              });
    http.Get("/api/acupoints/meridians/list",
             [&, signed_in](const httplib::Request& req, httplib::Response& res) {
                 signed_in(req);
                 send_json(res, reference.meridians());
             });
    http.Get("/api/acupoints/?",
             [&, signed_in](const httplib::Request& req, httplib::Response& res) {
                 signed_in(req);
                 std::string lang = req.get_param_value("lang");
                 // An empty `lang` is allowed and passed on, meaning no language was asked for.
                 if (!lang.empty() && lang != "en" && lang != "zh")
                     invalid("Query parameter 'lang' must be \"en\" or \"zh\"");
                 send_json(res, reference.search_acupoints(req.get_param_value("q"),
                                                           req.get_param_value("meridian"), lang));
             });
    http.Get("/api/classics/search",
             [&, signed_in](const httplib::Request& req, httplib::Response& res) {
                 signed_in(req);
                 std::string q = req.get_param_value("q");
                 // A missing parameter reads as an empty string, so this one test covers both
                 // missing and blank queries.
                 if (q.find_first_not_of(" \t") == std::string::npos)
                     invalid("Query parameter 'q' is required");
                 send_json(res, reference.search_passages(q, query_int(req, "limit", 10, 1, 100)));
             });
    http.Post("/api/search/?", [&, signed_in](const httplib::Request& req, httplib::Response& res) {
        signed_in(req);
        json body = parse_object_body(req);
        std::string query = required_text(body, "query");
        auto top_k = body.find("top_k");
        int limit = 10;
        if (top_k != body.end() && !top_k->is_null()) {
            // The type test comes first, so 5.0 and "5" are refused. The range is checked on the
            // JSON value before it is narrowed to int, so a huge number cannot wrap round into the
            // range. A null counts as not given and leaves 10.
            if (!top_k->is_number_integer() || *top_k < 1 || *top_k > 100)
                invalid("Field 'top_k' must be a whole number from 1 to 100");
            limit = top_k->get<int>();
        }
        send_json(res, reference.search_passages(query, limit));
    });

    http.Get("/api/analytics/summary",
             [&, signed_in](const httplib::Request& req, httplib::Response& res) {
                 // The id comes from the token, not from the request, so callers can only ask for
                 // their own figures.
                 send_json(res, accounts.analytics_summary(signed_in(req).id));
             });

    // Insurer directory. The plan route comes first so "plans" is not taken for an insurer id.
    http.Get("/api/insurers/?",
             [&, signed_in](const httplib::Request& req, httplib::Response& res) {
                 signed_in(req);
                 send_json(res, reference.insurers(req.get_param_value("country")));
             });
    // Routes are tried in the order they were added. A group takes one path segment, so
    // "/api/insurers/plans/plans" fits both this route and the next, and is read here as the plan
    // with id "plans".
    http.Get("/api/insurers/plans/([^/]+)",
             [&, signed_in](const httplib::Request& req, httplib::Response& res) {
                 signed_in(req);
                 send_json(res, reference.plan(req.matches[1].str()));
             });
    http.Get("/api/insurers/([^/]+)/plans",
             [&, signed_in](const httplib::Request& req, httplib::Response& res) {
                 signed_in(req);
                 // The insurer is a temporary that lasts until send_json() returns, so its "plans"
                 // can be passed on without a copy. An unknown insurer gives 404 here as well.
                 send_json(res, reference.insurer(req.matches[1].str())["plans"]);
             });
    http.Get("/api/insurers/([^/]+)",
             [&, signed_in](const httplib::Request& req, httplib::Response& res) {
                 signed_in(req);
                 send_json(res, reference.insurer(req.matches[1].str()));
             });
}

}  // namespace velmora::cloud
