/*
 * Turns menu choices into calls on the browser store through named actions that carry a text
 * target. A menu item refers to an action by its prefixed name; GIO activates it, and the callback
 * locks the weak store before running the stored operation. Choice actions also hold a state,
 * which refreshChoices() reads back from the store, so it has to be called again after the store
 * changes.
 */
#include "sidebar/SidebarActions.hpp"

#include "foundation/Uuid.hpp"
#include "model/store/BrowserStore.hpp"
#include "panels/PanelText.hpp"

namespace norvale {

std::string menuLabel(std::string_view text) { return menuItemLabel(text); }

// For "close-tab" this gives "sidebar.close-tab". The prefix belongs only in menu items: lookups
// inside group_ use the bare name.
std::string sidebarActionName(std::string_view action) {
    return std::string(sidebaraction::group) + "." + std::string(action);
}

SidebarActions::SidebarActions(std::weak_ptr<BrowserStore> store) : store_(std::move(store)) {
    // A target that does not parse as an id is dropped without a call to the store.
    add(sidebaraction::reopenClosedTab, [](BrowserStore& store, const std::string& target) {
        if (auto id = Uuid::parse(target)) store.reopenClosedTabWithID(*id);
    });
    auto unavailable = Gio::SimpleAction::create(sidebaraction::unavailable);
    unavailable->set_enabled(false);
    group_->add_action(unavailable);
}

void SidebarActions::add(const std::string& name,
                         std::function<void(BrowserStore&, const std::string& target)> run) {
    // The callback keeps a weak reference, so a registered action does not keep the store alive.
    // The store is locked only while the operation runs.
    group_->add_action_with_parameter(
        name, Glib::VARIANT_TYPE_STRING, [weak = store_, run = std::move(run)](const Glib::VariantBase& parameter) {
            auto store = weak.lock();
            if (!store) return;
            std::string target;
            if (parameter.is_of_type(Glib::VARIANT_TYPE_STRING))
                target = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter).get().raw();
            run(*store, target);
        });
}

void SidebarActions::addChoice(const std::string& name,
                               std::function<void(BrowserStore&, const std::string& target)> run,
                               std::function<std::string(const BrowserStore&)> chosen) {
    auto store = store_.lock();
    // A menu marks the item whose target equals this state. With the store already gone the state
    // starts as an empty string.
    auto action = Gio::SimpleAction::create(name, Glib::VARIANT_TYPE_STRING,
                                            Glib::Variant<Glib::ustring>::create(store ? chosen(*store) : ""));
    // Choosing runs the operation; the state follows the window model, not
    // the click.
    action->signal_activate().connect([weak = store_, run = std::move(run)](const Glib::VariantBase& parameter) {
        auto store = weak.lock();
        if (!store || !parameter.is_of_type(Glib::VARIANT_TYPE_STRING)) return;
        run(*store, Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter).get().raw());
    });
    // The action must be in the group and its reader in choices_ before refreshChoices() runs,
    // because that looks each one up by name.
    group_->add_action(action);
    choices_.emplace_back(name, std::move(chosen));
    refreshChoices();
}

void SidebarActions::refreshChoices() {
    auto store = store_.lock();
    if (!store) return;
    for (const auto& [name, chosen] : choices_) {
        // The lookup yields the general action type, which offers no public set_state(), hence the
        // cast. A name no longer in the group gives null and is skipped.
        auto action = std::dynamic_pointer_cast<Gio::SimpleAction>(group_->lookup_action(name));
        if (action) action->set_state(Glib::Variant<Glib::ustring>::create(chosen(*store)));
    }
}

std::optional<std::string> SidebarActions::chosenTarget(const std::string& name) const {
    // Searching choices_ first is what makes a plain action give no target, even though the group
    // knows its name.
    for (const auto& choice : choices_) {
        if (choice.first != name) continue;
        auto state = group_->get_action_state_variant(name);
        if (state.is_of_type(Glib::VARIANT_TYPE_STRING))
            return Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(state).get().raw();
    }
    return std::nullopt;
}

bool SidebarActions::activate(std::string_view action, const std::string& target) {
    const std::string name(action);
    // Asking for "unavailable" gives false here. True means only that the action was activated: if
    // the store is gone, the callback returns early and the result is still true.
    if (!group_->has_action(name) || !group_->get_action_enabled(name)) return false;
    group_->activate_action(name, Glib::Variant<Glib::ustring>::create(target));
    return true;
}

Glib::RefPtr<Gio::MenuItem> sidebarMenuItem(std::string_view label, std::string_view action,
                                            const std::string& target) {
    // g_menu_item_new() returns a reference that the wrapper takes over, so nothing has to be
    // released here.
    auto item = Glib::wrap(g_menu_item_new(menuLabel(label).c_str(), nullptr));
    item->set_action_and_target(sidebarActionName(action), Glib::Variant<Glib::ustring>::create(target));
    return item;
}

Glib::RefPtr<Gio::MenuItem> inertMenuItem(std::string_view label) {
    // The unavailable action is created without a parameter type, so its item carries no target.
    return Glib::wrap(g_menu_item_new(menuLabel(label).c_str(), sidebarActionName(sidebaraction::unavailable).c_str()));
}

}  // namespace norvale
