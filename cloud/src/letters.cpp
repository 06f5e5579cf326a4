/*
 * Builds insurer letters as named text sections. generate_letter checks the letter type and the
 * presence of the code lists, then read_letter turns the request into a Letter of ready-made
 * phrases, and one of two builders sets these into fixed wording. An empty string means "not
 * given" throughout, and the builders leave out or reword the phrase that depends on it. Wrongly
 * shaped fields are refused by exception, so no partial letter is returned.
 */
#include "letters.h"

#include "http_support.h"
#include "text_match.h"

namespace velmora::cloud {
namespace {

std::string number_text(const json& value) {
    if (value.is_number_integer()) return std::to_string(value.get<long long>());
    if (value.is_number()) return value.dump();
    return value.is_string() ? value.get<std::string>() : "";
}

// The plan's prior-authorization rules in words: a text as it is, an object as its members.
std::string describe_rules(const json& rules) {
    // Any other type gives empty text, and the letter then leaves out its sentence on the plan's
    // criteria.
    if (rules.is_string()) return rules.get<std::string>();
    if (!rules.is_object()) return "";
    std::vector<std::string> parts;
    // Members come in key order, since nlohmann::json sorts its keys. {"visit_limit": 12,
    // "referral_required": true} becomes "referral required: yes; visit limit: 12".
    for (const auto& [key, value] : rules.items()) {
        // Booleans are worded as yes or no; numbers, lists and nested objects appear as their JSON
        // text.
        std::string text = value.is_boolean()  ? (value.get<bool>() ? "yes" : "no")
                           : value.is_string() ? value.get<std::string>()
                                               : value.dump();
        std::string label = key;
        for (char& c : label)
            if (c == '_') c = ' ';
        parts.push_back(label + ": " + text);
    }
    return join(parts, "; ");
}

// Each member is already formatted for use in a sentence, and empty when the request doesn't give
// it.
struct Letter {
    std::string patient, dob, insurer, complaint, summary, tongue_pulse, pain, codes, procedures,
        rules, provider, clinic_contact;
};

// Reads the fields both letter types share, whichever type is asked for, so a wrongly typed shared
// text field is a 422 even where that letter wouldn't print it. Only the patient's name must be
// filled in.
Letter read_letter(const json& request) {
    Letter l;
    l.patient = required_text(request, "patient_name");
    l.dob = optional_text(request, "patient_dob");
    l.insurer = optional_text(request, "insurer_name");
    l.complaint = optional_text(request, "chief_complaint");
    l.summary = optional_text(request, "treatment_summary");
    l.tongue_pulse = optional_text(request, "tongue_pulse");

    std::vector<std::string> codes, procedures;
    for (const auto& code : optional_array(request, "diagnosis_codes")) {
        // Checked for each entry so that a list of bare code strings gets a 422 naming the list.
        if (!code.is_object()) invalid("Field 'diagnosis_codes' must be a list of objects");
        codes.push_back(
            join({optional_text(code, "code"), optional_text(code, "description")}, " — "));
    }
    for (const auto& code : optional_array(request, "cpt_codes")) {
        // This check must come before value() below, which throws a JSON type error on anything
        // but an object.
        if (!code.is_object()) invalid("Field 'cpt_codes' must be a list of objects");
        // The null default makes missing units read as empty text. An entry with code "A1",
        // description "Needling" and units 2 becomes "A1 — Needling × 2"; without units the suffix
        // is dropped.
        std::string units = number_text(code.value("units", json()));
        procedures.push_back(
            join({optional_text(code, "code"), optional_text(code, "description")}, " — ") +
            (units.empty() ? "" : " × " + units));
    }
    l.codes = join(codes, "; ");
    l.procedures = join(procedures, "; ");

    // Scores are optional extras: a value that isn't an object is ignored, not refused.
    if (auto pain = request.find("pain_scores"); pain != request.end() && pain->is_object()) {
        std::string pre = number_text(pain->value("pre", json()));
        std::string post = number_text(pain->value("post", json()));
        // The sentence hangs on the first score, so a "post" score alone yields nothing. Scores 7
        // and 3 give "Pain was rated 7/10 before treatment and 3/10 after treatment." A score of 0
        // still counts, since its text is "0".
        if (!pre.empty())
            l.pain = "Pain was rated " + pre + "/10 before treatment" +
                     (post.empty() ? "." : " and " + post + "/10 after treatment.");
    }
    l.rules = describe_rules(request.value("prior_auth_rules", json()));
    std::string credentials = optional_text(request, "provider_credentials");
    std::string npi = optional_text(request, "provider_npi");
    l.provider = optional_text(request, "provider_name");
    // Credentials go on before the NPI, giving "Name, LAc (NPI 123)". Both depend on a name, so
    // neither can stand alone as a signature.
    if (!l.provider.empty() && !credentials.empty()) l.provider += ", " + credentials;
    if (!l.provider.empty() && !npi.empty()) l.provider += " (NPI " + npi + ")";
    // The labels "phone" and "fax" are added only when there is a number to follow them.
    l.clinic_contact =
        join({optional_text(request, "clinic_name"), optional_text(request, "clinic_address"),
              optional_text(request, "clinic_phone").empty()
                  ? ""
                  : "phone " + optional_text(request, "clinic_phone"),
              optional_text(request, "clinic_fax").empty()
                  ? ""
                  : "fax " + optional_text(request, "clinic_fax")},
             ", ");
    return l;
}

// Shared by the subject line and the introduction, so both identify the patient in the same words.
std::string patient_line(const Letter& l) {
    return l.patient + (l.dob.empty() ? "" : " (DOB " + l.dob + ")");
}

// Supplies the clinical part of both letters. Each sentence is built only when its source text is
// given; l.pain is already a full sentence and goes in as it is.
std::string clinical_findings(const Letter& l) {
    return join({l.complaint.empty() ? "" : "The patient presents with " + l.complaint + ".",
                 l.codes.empty() ? "" : "Diagnoses: " + l.codes + ".",
                 l.tongue_pulse.empty() ? "" : "Examination: " + l.tongue_pulse + ".", l.pain},
                "\n");
}

// Falls back to "our office" when no contact detail was sent; the provider's line, if any, goes
// last as the signature.
std::string closing(const Letter& l) {
    return join({"Thank you for your prompt review. Please contact " +
                     (l.clinic_contact.empty() ? std::string("our office") : l.clinic_contact) +
                     " with any questions or for further records.",
                 l.provider},
                "\n\n");
}

json prior_authorization(const json& request, const Letter& l) {
    std::string sessions = number_text(request.value("sessions_requested", json()));
    std::string frequency = optional_text(request, "treatment_frequency");
    // Used in both the introduction and the treatment plan, so the two always ask for the same
    // thing. 12 sessions with frequency "twice weekly" give "12 acupuncture sessions (twice
    // weekly)"; with neither it reads "a course of acupuncture sessions".
    std::string request_line = (sessions.empty() ? std::string("a course of") : sessions) +
                               " acupuncture sessions" +
                               (frequency.empty() ? "" : " (" + frequency + ")");
    // nlohmann::json reads a list made up of text-and-value pairs as an object, so each pair
    // becomes one section.
    return {
        {"re_line", "RE: Prior Authorization Request — " + patient_line(l)},
        {"introduction", "To the Utilization Review Department" +
                             (l.insurer.empty() ? "" : " of " + l.insurer) +
                             ":\n\nI am writing on behalf of my patient, " + patient_line(l) +
                             ", to request prior authorization for " + request_line + "."},
        {"clinical_presentation", clinical_findings(l)},
        {"medical_necessity",
         join({"Acupuncture is medically necessary to relieve the patient's symptoms, restore "
               "function and reduce reliance on medication. The documented diagnoses and "
               "examination findings support a defined course of care with measurable goals.",
               l.rules.empty() ? ""
                               : "The plan's prior-authorization criteria (" + l.rules +
                                     ") are addressed by this request and the enclosed "
                                     "records."},
              "\n")},
        {"treatment_plan",
         join({"Requested: " + request_line + ".",
               l.procedures.empty() ? "" : "Procedures: " + l.procedures + ".",
               l.summary.empty() ? "" : "Treatment: " + l.summary,
               "Progress will be re-assessed against pain and function scores during the course."},
              "\n")},
        {"conclusion", closing(l)}};
}

// Differs from the other letter in the fields it reads itself: denial reason, date and claim
// reference are all optional. The claim reference changes both the subject line and the
// introduction, and a missing reason swaps in a rebuttal that says none was stated.
json appeal(const json& request, const Letter& l) {
    std::string reason = optional_text(request, "denial_reason");
    std::string date = optional_text(request, "denial_date");
    std::string claim = optional_text(request, "claim_reference");
    return {
        {"re_line", "RE: Appeal of Claim Denial — " + patient_line(l) +
                        (claim.empty() ? "" : " — Claim " + claim)},
        {"introduction",
         "To the Appeals Department" + (l.insurer.empty() ? "" : " of " + l.insurer) +
             ":\n\nI am writing to appeal the denial" + (date.empty() ? "" : " dated " + date) +
             " of " + (claim.empty() ? std::string("the claim") : "claim " + claim) +
             " for my patient, " + patient_line(l) +
             ", and to ask for a full "
             "review of the services provided."},
        {"denial_rebuttal",
         reason.empty()
             ? "The denial did not state a specific reason. The services billed were medically "
               "necessary and documented as described below."
             : "The claim was denied for the following reason: \"" + reason +
                   "\". The enclosed documentation shows that the services were medically "
                   "necessary, correctly coded and supported by the clinical findings below."},
        {"clinical_evidence",
         join({clinical_findings(l),
               l.procedures.empty() ? "" : "Services billed: " + l.procedures + ".",
               l.summary.empty() ? "" : "Treatment provided: " + l.summary},
              "\n")},
        {"regulatory_support",
         "The patient is entitled to a full and fair review of this claim under the plan's appeal "
         "procedures and applicable federal and state law, including the claims-procedure "
         "regulations for employer plans (29 CFR 2560.503-1). We ask that the review consider "
         "the enclosed records and that any continued denial cite the specific plan provision "
         "relied upon."},
        {"conclusion", closing(l)}};
}

}  // namespace

json generate_letter(const json& request) {
    // The type is settled first, so an unknown type is reported before any complaint about other
    // fields.
    std::string type = required_text(request, "letter_type");
    if (type != "prior_auth" && type != "appeal")
        invalid("Field 'letter_type' must be \"prior_auth\" or \"appeal\"");
    // Only presence is asked for: null or an empty list passes and gives a letter without codes.
    // read_letter treats the lists as optional, so this loop is what makes leaving them out an
    // error.
    for (const char* key : {"diagnosis_codes", "cpt_codes"})
        if (!request.contains(key)) invalid(std::string("Field '") + key + "' is required");
    Letter letter = read_letter(request);
    // Only the chosen builder runs, so the fields particular to the other letter are neither read
    // nor checked.
    return {{"letter_type", type},
            {"sections", type == "prior_auth" ? prior_authorization(request, letter)
                                              : appeal(request, letter)}};
}

}  // namespace velmora::cloud
