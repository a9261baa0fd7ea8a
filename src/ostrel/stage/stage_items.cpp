/*
 * Writes one JSON object per used layer slot, in slot order, from the values the layer holds at
 * the time of the call.
 */
#include "stage/stage_items.hpp"

#include <initializer_list>
#include <utility>
#include <variant>

namespace ostrel::stage {

nlohmann::ordered_json stage_collect_items(const LayerTable& table, size_t limit) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    // The limit counts objects written, not slots scanned, so empty slots use none of it.
    for (size_t i = 0; i < kLayerSlots && out.size() < limit; ++i) {
        if (!table.records[i]) continue;
        const LayerRecord& r = *table.records[i];
        const float alpha = r.alpha.sample_eased();
        int active = 0;
        // Each comparison adds 0 or 1, so the sum runs from 0 to 6.
        for (const Tween* t : {&r.x, &r.y, &r.scale_x, &r.scale_y, &r.alpha, &r.rotation}) active += t->progress > 0;
        nlohmann::ordered_json o;
        o["slot"] = i;
        o["name"] = r.name;
        o["kind"] = std::holds_alternative<LayerColour>(r.content) ? "color" : "image";
        o["visible"] = !r.pending_show && alpha > 0;
        o["pending"] = r.pending_show;
        o["alpha"] = alpha;
        o["prio"] = r.priority;
        // Tests presence, not value: a parent of 0 is written as 0, not null.
        o["parent"] = r.group_parent ? nlohmann::ordered_json(*r.group_parent) : nlohmann::ordered_json(nullptr);
        o["activeTweens"] = active;
        o["hasMotion"] = r.motion.has_value();
        out.push_back(std::move(o));
    }
    return out;
}

}  // namespace ostrel::stage
