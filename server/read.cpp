/*
 * Answers a read of one CodeSystem or ValueSet by its id, streaming the edition's stored text when
 * nothing is to be cut and otherwise building a reduced copy.
 */
#include "server/read.h"

#include <nlohmann/json.hpp>

#include "server/subset.h"

namespace veltorix_fhir {

HttpResponse read(const Call& call)
{
    bool code_systems = call.route.resource == Resource::kCodeSystem;
    const veltorix::fhir::CodeSystem* cs = call.terminology().by_id(call.route.id);
    if (cs == nullptr)
        return failure(not_found(std::string(code_systems ? "CodeSystem/" : "ValueSet/") +
                                 call.route.id + " is not served here"));
    Problem problem;
    Subset subset;
    if (!parse_subset(call.parameters, subset, problem))
        return failure(problem);
    const Edition::Table& table = call.edition.table(call.index_of(*cs));
    // A count summary takes this path too and gets the whole resource.
    if (subset.whole() || subset.summary == Subset::Summary::kCount) {
        // Read in place from the edition, which the answer keeps.
        auto answer = std::make_shared<SlicedAnswer>(call.keep_editions());
        answer->add_held(code_systems ? table.resource : table.value_set);
        return HttpResponse::streamed(std::move(answer));
    }
    // Either way `resource` is a fresh value, parsed from text or copied from the table, so
    // cutting it leaves the shared edition unchanged.
    veltorix::fhir::Json resource =
        code_systems ? veltorix::fhir::Json::parse(table.resource) : table.value_set_json;
    return success(apply_subset(std::move(resource), subset));
}

}  // namespace veltorix_fhir
