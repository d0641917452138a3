/*
 * Carries the masking tab's options between the tab's widgets, a ProfileState and the JSON of a
 * stored profile. Saving goes through current_state and then profile_json; loading goes through
 * profile_state and then apply_state. Reading tolerates damaged members by falling back to
 * defaults, while writing puts out the full set of members. The functions keep no state between
 * calls and touch no file themselves.
 */
#include "ui/profiles.h"

#include "ui/mask_tab.h"

#include <QCheckBox>
#include <QLineEdit>

namespace verindo {

namespace {

bool member_or(const Settings &stored, const char *key, bool fallback)
{
    // The type is checked before get<bool>, which would throw on another type. Nothing is
    // converted: a stored 1 or "true" yields the fallback.
    const auto it = stored.find(key);
    return it != stored.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

} // namespace

Settings profile_json(const ProfileState &state)
{
    Settings json = Settings::object();
    json["name"] = state.name;
    json["company"] = state.company;
    json["money"] = state.money;
    json["phone"] = state.phone;
    json["email"] = state.email;
    json["address"] = state.address;
    // Set up as an array before the loop, so a state without words still stores [] instead of
    // leaving the member out.
    json["free_words"] = Settings::array();
    for (const QString &word : state.free_words)
        json["free_words"].push_back(json_text(word));
    return json;
}

std::optional<ProfileState> profile_state(const Settings &stored)
{
    if (!stored.is_object())
        return std::nullopt;
    // The fallbacks come from the struct's own initial values, so {} gives money, phone and email
    // on and the other switches off.
    const ProfileState defaults;
    ProfileState state;
    state.name = member_or(stored, "name", defaults.name);
    state.company = member_or(stored, "company", defaults.company);
    state.money = member_or(stored, "money", defaults.money);
    state.phone = member_or(stored, "phone", defaults.phone);
    state.email = member_or(stored, "email", defaults.email);
    state.address = member_or(stored, "address", defaults.address);
    const auto words = stored.find("free_words");
    if (words != stored.end() && words->is_array()) {
        for (const Settings &word : *words) {
            if (word.is_string())
                state.free_words << QString::fromStdString(word.get<std::string>());
        }
    }
    return state;
}

bool profile_is_empty(const Settings &stored)
{
    switch (stored.type()) {
    case Settings::value_t::null:
        return true;
    case Settings::value_t::boolean:
        return !stored.get<bool>();
    case Settings::value_t::number_integer:
    case Settings::value_t::number_unsigned:
    case Settings::value_t::number_float:
        // Integers are compared as doubles too, so 0, 0.0 and -0.0 all count as missing.
        return stored.get<double>() == 0.0;
    case Settings::value_t::string:
        return stored.get_ref<const std::string &>().empty();
    case Settings::value_t::array:
    // Only the number of members matters: a profile whose switches are all false still has members
    // and is not empty.
    case Settings::value_t::object:
        return stored.empty();
    default:
        return false;
    }
}

ProfileState current_state(const MaskTab &tab)
{
    ProfileState state;
    state.name = tab.opt_name()->isChecked();
    state.company = tab.opt_company()->isChecked();
    state.money = tab.opt_money()->isChecked();
    state.phone = tab.opt_phone()->isChecked();
    state.email = tab.opt_email()->isChecked();
    state.address = tab.opt_address()->isChecked();
    state.free_words = tab.get_free_words();
    return state;
}

void apply_state(MaskTab &tab, const ProfileState &state)
{
    // setChecked runs none of the switches' commands: they follow the user's click only.
    tab.opt_name()->setChecked(state.name);
    tab.opt_company()->setChecked(state.company);
    tab.opt_money()->setChecked(state.money);
    tab.opt_phone()->setChecked(state.phone);
    tab.opt_email()->setChecked(state.email);
    tab.opt_address()->setChecked(state.address);

    // The words go in before follow_switches, so that call runs once and on the complete new
    // state.
    tab.set_free_words(state.free_words);
    // The switches mean what they show: the lists and the highlighting follow them.
    tab.follow_switches();
}

QStringList profile_names(const Settings &settings)
{
    QStringList names;
    // On a value that is not an object, find returns end(), so such settings also give an empty
    // list.
    const auto store = settings.find("profiles");
    if (store == settings.end() || !store->is_object())
        return names;
    // An iterator loop, because a range-based for over the JSON object yields the values without
    // their keys.
    for (auto it = store->begin(); it != store->end(); ++it)
        names << QString::fromStdString(it.key());
    return names;
}

} // namespace verindo
