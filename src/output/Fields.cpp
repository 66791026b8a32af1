/*
 * Turns a --fields list into a FieldSet and back. A name's position in kFieldNames picks the Field
 * at that position in kFields, and output always follows column order, not the order given.
 */
#include "output/Fields.h"

#include <algorithm>

namespace velmora {

std::vector<Field> FieldSet::fields() const {
    std::vector<Field> chosen;
    std::copy_if(kFields.begin(), kFields.end(), std::back_inserter(chosen),
                 [this](Field field) { return contains(field); });
    return chosen;
}

Expected<FieldSet> parseFieldList(std::string_view list) {
    if (list == "all") {
        return FieldSet::all();
    }
    FieldSet fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = list.find(',', start);
        // At the last name, comma is npos and substr clamps the count to the rest, so "price,paid"
        // yields "price" then "paid". An empty name, as in "price,," or "", matches nothing and
        // fails.
        const std::string_view name = list.substr(start, comma - start);
        const auto known = std::find(kFieldNames.begin(), kFieldNames.end(), name);
        if (known == kFieldNames.end()) {
            std::string valid;
            for (const std::string_view each : kFieldNames) {
                valid += std::string(each) + ", ";
            }
            return Failure("unknown field \"" + std::string(name) + "\": the fields are " + valid + "or all");
        }
        // Insertion is a bit OR, so a repeated name is harmless.
        fields.insert(kFields[std::size_t(known - kFieldNames.begin())]);
        if (comma == std::string_view::npos) {
            return fields;
        }
        start = comma + 1;
    }
}

std::string fieldListText(const FieldSet& fields) {
    std::string text;
    for (const Field field : fields.fields()) {
        text += (text.empty() ? "" : ",") + std::string(fieldName(field));
    }
    return text;
}

} // namespace velmora
