#include <gtest/gtest.h>

#include <map>

#include "test_support.h"

namespace velmora {
namespace {

using json = nlohmann::ordered_json;
using testing::Clinic;
using testing::refuse_with_trigger;
using testing::scalar;

std::vector<std::string> keys_of(const json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) keys.push_back(item.key());
    return keys;
}

TEST(PatientStore, create_with_only_a_name_answers_every_key_in_order) {
    Clinic clinic;
    const json patient =
        clinic.call("create_patient", {{"data", {{"name", "Li Wei"}, {"extra", 1}}}});
    EXPECT_EQ(keys_of(patient), (std::vector<std::string>{"id",
                                                          "name",
                                                          "first_name",
                                                          "last_name",
                                                          "dob",
                                                          "gender",
                                                          "constitution",
                                                          "allergies",
                                                          "notes",
                                                          "insurance_id",
                                                          "insurance_policy",
                                                          "insurance_group",
                                                          "insurance_plan_id",
                                                          "phone",
                                                          "email",
                                                          "address",
                                                          "medical_history",
                                                          "emergency_contact",
                                                          "insurance_card_front",
                                                          "insurance_card_back",
                                                          "created_at"}));
    EXPECT_TRUE(patient["dob"].is_null());
    EXPECT_TRUE(patient["created_at"].get<std::string>().ends_with("+00:00"));
    EXPECT_EQ(clinic.call("get_patient", {{"id", patient["id"]}}), patient);
    EXPECT_EQ(clinic.call("get_patient_count"), 1);
}

TEST(PatientStore, update_writes_only_present_fields) {
    Clinic clinic;
    const std::string id = clinic.new_patient();
    struct Case {
        json data;
        bool changed;
    };
    const std::vector<Case> cases{
        {json::object(), false},
        {{{"phone", nullptr}}, false},
        {{{"phone", ""}, {"dob", "1980-01-02"}}, true},
        {{{"name", "  Li  Wei "}}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clinic.call("update_patient", {{"id", id}, {"data", c.data}}), c.changed)
            << c.data;
    const json patient = clinic.call("get_patient", {{"id", id}});
    EXPECT_EQ(patient["phone"], "");
    EXPECT_EQ(patient["dob"], "1980-01-02");
    EXPECT_EQ(patient["name"], "  Li  Wei ");  // stored exactly as received
    EXPECT_EQ(clinic.call("update_patient", {{"id", "unknown"}, {"data", {{"phone", "1"}}}}),
              false);
}

TEST(PatientStore, the_data_version_follows_other_connections_writes_only) {
    Clinic clinic;
    if (clinic.db().engine() != Engine::sqlite) GTEST_SKIP() << "a file's own count";
    const json first = clinic.call("get_data_version");
    ASSERT_TRUE(first.is_number());
    clinic.new_patient("Own write");
    EXPECT_EQ(clinic.call("get_data_version"), first);
    {
        auto other = Database::open(clinic.dir() / "tcm_patients.db", clinic.dir());
        auto lock = other->lock();
        other->exec("UPDATE patients SET phone = '555' WHERE name = 'Own write'");
    }
    const json after = clinic.call("get_data_version");
    EXPECT_NE(after, first);
    EXPECT_EQ(clinic.call("get_data_version"), after);
}

TEST(PatientStore, list_is_newest_first_even_within_one_second) {
    Clinic clinic;
    const std::string first = clinic.new_patient("A");
    const std::string second = clinic.new_patient("B");
    for (const char* command : {"list_patients", "list_patient_summaries"}) {
        const json list = clinic.call(command);
        ASSERT_EQ(list.size(), 2u) << command;
        EXPECT_EQ(list[0]["id"], second) << command;
        EXPECT_EQ(list[1]["id"], first) << command;
    }
    // The summaries carry what the lists show, and nothing else.
    std::vector<std::string> keys;
    const json summary = clinic.call("list_patient_summaries")[0];
    for (auto field = summary.begin(); field != summary.end(); ++field) keys.push_back(field.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "gender", "dob", "constitution",
                                              "allergies", "created_at"}));
}

// Four acupuncture sessions, no refills.
void add_two_week_plan(Clinic& clinic, const std::string& patient, const std::string& visit) {
    clinic.call("create_treatment_plan", {{"data",
                                           {{"patient_id", patient},
                                            {"created_visit_id", visit},
                                            {"started_on", "2025-03-03"},
                                            {"weeks", 2},
                                            {"acupuncture_cadence", 2},
                                            {"herb_cadence_days", 7}}}});
}

TEST(PatientStore, delete_removes_visits_plans_and_sessions) {
    Clinic clinic;
    const std::string id = clinic.new_patient();
    const std::string other = clinic.new_patient("Other");
    const std::string visit = clinic.new_visit(id);
    add_two_week_plan(clinic, id, visit);
    clinic.new_visit(other);
    EXPECT_EQ(clinic.call("delete_patient", {{"id", id}}), true);
    EXPECT_EQ(scalar(clinic.db(), "SELECT count(*) FROM plan_sessions"), "0");
    EXPECT_EQ(scalar(clinic.db(), "SELECT count(*) FROM treatment_plans"), "0");
    EXPECT_EQ(scalar(clinic.db(), "SELECT count(*) FROM visits"), "1");
    EXPECT_EQ(clinic.call("delete_patient", {{"id", id}}), false);
    EXPECT_TRUE(clinic.call("get_patient", {{"id", id}}).is_null());
}

TEST(PatientStore, a_delete_that_fails_half_way_leaves_the_patient_whole) {
    Clinic clinic;
    const std::string id = clinic.new_patient();
    const std::string visit = clinic.new_visit(id);
    add_two_week_plan(clinic, id, visit);
    // The third of the four statements fails, after sessions and plans are already deleted.
    refuse_with_trigger(clinic.db(), "keep_visits", "BEFORE DELETE ON visits", "visits are kept");
    EXPECT_EQ(clinic.error("delete_patient", json{{"id", id}}.dump()), "visits are kept");
    EXPECT_EQ(scalar(clinic.db(), "SELECT count(*) FROM plan_sessions"), "4");
    EXPECT_EQ(scalar(clinic.db(), "SELECT count(*) FROM treatment_plans"), "1");
    EXPECT_EQ(scalar(clinic.db(), "SELECT count(*) FROM visits"), "1");
    EXPECT_EQ(scalar(clinic.db(), "SELECT count(*) FROM patients"), "1");
    // The failed delete left no transaction open: the next command works.
    EXPECT_EQ(clinic.call("get_patient_count"), 1);
}

TEST(VisitStore, create_then_get_gives_the_same_record_with_the_later_fields_null) {
    Clinic clinic;
    const std::string patient = clinic.new_patient();
    const json visit = clinic.call("create_visit", {{"data",
                                                     {{"patient_id", patient},
                                                      {"date", "2025-03-03"},
                                                      {"time", "09:30"},
                                                      {"duration_min", 45},
                                                      {"pain_scale_pre", 6},
                                                      {"symptoms", "{}"}}}});
    EXPECT_EQ(clinic.call("get_visit", {{"id", visit["id"]}}), visit);
    for (const char* later :
         {"diagnosis", "treatment_plan", "pain_scale_post", "treatment_start", "treatment_end",
          "icd10_codes", "cpt_codes", "report_draft", "report_draft_en"})
        EXPECT_TRUE(visit[later].is_null()) << later;
    EXPECT_EQ(visit["duration_min"], 45);
}

TEST(VisitStore, unknown_patient_is_refused_by_the_foreign_key) {
    Clinic clinic;
    EXPECT_EQ(
        clinic.error("create_visit", R"({"data":{"patient_id":"nobody","date":"2025-01-01"}})"),
        "FOREIGN KEY constraint failed");
    EXPECT_EQ(scalar(clinic.db(), "SELECT count(*) FROM visits"), "0");
}

TEST(VisitStore, list_follows_creation_not_the_visit_date) {
    Clinic clinic;
    const std::string patient = clinic.new_patient();
    const std::string older = clinic.new_visit(patient, "2025-06-01");
    const std::string newer = clinic.new_visit(patient, "2025-01-01");
    const json list = clinic.call("list_visits", {{"patientId", patient}});
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["id"], newer);
    EXPECT_EQ(list[1]["id"], older);
}

TEST(VisitStore, summaries_keep_only_the_names_of_a_diagnosis) {
    Clinic clinic;
    const std::string patient = clinic.new_patient();
    struct Case {
        const char* stored;
        json expected;  // the summary's diagnosis, parsed; null for none
    };
    const json names = {
        {"patterns",
         {{{"pattern_name_cn", "肝郁气滞"}, {"pattern_name_en", "Liver Qi Stagnation"}},
          {{"pattern_name_cn", "心脾两虚"}, {"pattern_name_en", nullptr}}}},
        {"herbal_treatment", {{{"formula_name_cn", "逍遥散"}, {"formula_name_en", {{"odd", 1}}}}}}};
    const std::vector<Case> cases{
        {R"({"patterns":[{"pattern_name_cn":"肝郁气滞","pattern_name_en":"Liver Qi Stagnation",)"
         R"("confidence":0.8,"explanation":"情志不畅"},"not an object",{"pattern_name_cn":"心脾两虚"}],)"
         R"("herbal_treatment":[{"formula_name_cn":"逍遥散","formula_name_en":{"odd":1},)"
         R"("composition":[{"herb":"柴胡"}]}],"dietary_advice":["少食生冷"]})",
         names},
        {R"({"patterns":{"pattern_name_cn":"not a list"}})",
         {{"patterns", json::array()}, {"herbal_treatment", json::array()}}},
        {R"(["a list"])", nullptr},
        {"{not json", nullptr},
        {"", nullptr},
    };
    std::map<std::string, json> expected;
    for (const auto& c : cases) {
        const std::string visit = clinic.new_visit(patient);
        clinic.call("save_diagnosis_to_visit", {{"visitId", visit}, {"diagnosisJson", c.stored}});
        expected[visit] = c.expected;
    }
    expected[clinic.new_visit(patient)] = nullptr;  // no diagnosis at all
    const json full = clinic.call("list_visits", {{"patientId", patient}});
    const json list = clinic.call("list_visit_summaries", {{"patientId", patient}});
    ASSERT_EQ(list.size(), expected.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(keys_of(list[i]),
                  (std::vector<std::string>{"id", "date", "time", "chief_complaint", "diagnosis",
                                            "created_at"}));
        for (const char* key : {"id", "date", "time", "chief_complaint", "created_at"})
            EXPECT_EQ(list[i][key], full[i][key]);
        const json& wanted = expected.at(list[i]["id"].get<std::string>());
        if (wanted.is_null()) {
            EXPECT_TRUE(list[i]["diagnosis"].is_null());
        } else {
            EXPECT_EQ(json::parse(list[i]["diagnosis"].get<std::string>()), wanted);
        }
    }
}

TEST(VisitStore, billing_update_keeps_what_is_not_sent) {
    Clinic clinic;
    const std::string visit = clinic.new_visit(clinic.new_patient());
    clinic.call(
        "update_visit_billing",
        {{"visitId", visit},
         {"data", {{"icd10_codes", "[\"M54.5\"]"}, {"pain_scale_pre", 7}, {"cpt_codes", "[]"}}}});
    EXPECT_EQ(clinic.call(
                  "update_visit_billing",
                  {{"visitId", visit}, {"data", {{"report_draft", "{}"}, {"pain_scale_post", 0}}}}),
              true);
    const json stored = clinic.call("get_visit", {{"id", visit}});
    EXPECT_EQ(stored["icd10_codes"], "[\"M54.5\"]");
    EXPECT_EQ(stored["cpt_codes"], "[]");
    EXPECT_EQ(stored["pain_scale_pre"], 7);
    EXPECT_EQ(stored["pain_scale_post"], 0);
    EXPECT_EQ(stored["report_draft"], "{}");
}

TEST(VisitStore, diagnosis_and_snapshot_replace_their_column_and_answer_false_for_unknown_ids) {
    Clinic clinic;
    const std::string visit = clinic.new_visit(clinic.new_patient());
    EXPECT_EQ(clinic.call("save_diagnosis_to_visit",
                          {{"visitId", visit}, {"diagnosisJson", "{\"a\":1}"}}),
              true);
    EXPECT_EQ(
        clinic.call("save_treatment_plan_snapshot", {{"visitId", visit}, {"treatmentJson", "[]"}}),
        true);
    const json stored = clinic.call("get_visit", {{"id", visit}});
    EXPECT_EQ(stored["diagnosis"], "{\"a\":1}");
    EXPECT_EQ(stored["treatment_plan"], "[]");
    EXPECT_EQ(
        clinic.call("save_diagnosis_to_visit", {{"visitId", "nope"}, {"diagnosisJson", "{}"}}),
        false);
}

TEST(VisitStore, a_visit_that_started_a_plan_cannot_be_deleted) {
    Clinic clinic;
    const std::string patient = clinic.new_patient();
    const std::string visit = clinic.new_visit(patient);
    const std::string plain = clinic.new_visit(patient);
    clinic.call("create_treatment_plan", {{"data",
                                           {{"patient_id", patient},
                                            {"created_visit_id", visit},
                                            {"started_on", "2025-03-03"},
                                            {"weeks", 1},
                                            {"acupuncture_cadence", 1},
                                            {"herb_cadence_days", 7}}}});
    EXPECT_EQ(clinic.error("delete_visit", json{{"visitId", visit}}.dump()),
              "FOREIGN KEY constraint failed");
    EXPECT_EQ(clinic.call("delete_visit", {{"visitId", plain}}), true);
    EXPECT_EQ(clinic.call("delete_visit", {{"visitId", plain}}), false);
}

TEST(ClinicProfileStore, absent_until_saved_and_every_save_replaces_all_fields) {
    Clinic clinic;
    EXPECT_TRUE(clinic.call("get_clinic_profile").is_null());
    const json first = clinic.call(
        "upsert_clinic_profile", {{"data", {{"clinic_name", "Jade Clinic"}, {"tax_id", "12-3"}}}});
    json stored = clinic.call("get_clinic_profile");
    EXPECT_EQ(stored, first);
    EXPECT_EQ(stored["id"], "default");
    EXPECT_EQ(stored.size(), 19u);
    const json second =
        clinic.call("upsert_clinic_profile", {{"data", {{"npi_number", "1234567893"}}}});
    stored = clinic.call("get_clinic_profile");
    EXPECT_TRUE(stored["clinic_name"].is_null());
    EXPECT_EQ(stored["npi_number"], "1234567893");
    EXPECT_LT(first["updated_at"].get<std::string>(), second["updated_at"].get<std::string>());
}

}  // namespace
}  // namespace velmora
