/*
 * Registers the actions that binds can point to, in separate lists for buttons, 1D axes and 2D
 * axes. The three public add methods share one helper that refuses an id already in its list, so
 * the same id may stand once in each list.
 */
#include "framework/input/binds.h"

#include <utility>

namespace lumek {

// The first registration wins: a repeated id leaves the stored label, category and flags alone.
bool ActionRegistry::add_action(std::vector<ActionDef>& list, int32_t id, std::string label, std::string category,
                                int32_t flags) {
  for (const ActionDef& a : list)
    if (a.id == id) return false;
  list.push_back(ActionDef{id, std::move(label), std::move(category), flags});
  return true;
}

// The pointer goes into the vector, so a later add to that list may invalidate it.
const ActionDef* ActionRegistry::find(const std::vector<ActionDef>& list, int32_t id) {
  for (const ActionDef& a : list)
    if (a.id == id) return &a;
  return nullptr;
}

bool ActionRegistry::add_button_action(int32_t id, std::string label, std::string category, int32_t flags) {
  return add_action(buttons_, id, std::move(label), std::move(category), flags);
}
bool ActionRegistry::add_axis1d_action(int32_t id, std::string label, std::string category, int32_t flags) {
  return add_action(axis1d_, id, std::move(label), std::move(category), flags);
}
bool ActionRegistry::add_axis2d_action(int32_t id, std::string label, std::string category, int32_t flags) {
  return add_action(axis2d_, id, std::move(label), std::move(category), flags);
}

ActionRegistry& binds_action_registry() {
  static ActionRegistry registry;
  return registry;
}

}  // namespace lumek
