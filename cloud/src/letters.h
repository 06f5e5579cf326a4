#pragma once

#include <nlohmann/json.hpp>

namespace velmora::cloud {

// Writes the sections of a prior-authorization request or an appeal of a claim denial from the
// letter request. 422 for an unknown `letter_type`, a missing `patient_name` or code lists of
// the wrong shape.
nlohmann::json generate_letter(const nlohmann::json& request);

}  // namespace velmora::cloud
