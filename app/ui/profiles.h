#pragma once

#include "ui/settings_file.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace verindo {

class MaskTab;

// A named snapshot of the masking tab's options column: the six detection switches and the
// free words. The member defaults are the switches' initial values.
struct ProfileState
{
    bool name = false;
    bool company = false;
    bool money = true;
    bool phone = true;
    bool email = true;
    bool address = false;
    QStringList free_words;

    bool operator==(const ProfileState &) const = default;
};

// The JSON object of state with its seven members in the order name, company, money, phone,
// email, address, free_words.
Settings profile_json(const ProfileState &state);

// The state a stored profile describes. A missing member, or one of the wrong type, takes its
// default; strings of "free_words" are kept in order and anything else in it is skipped; members
// other than the seven are ignored. Empty when stored is not an object.
std::optional<ProfileState> profile_state(const Settings &stored);

// True when a stored profile counts as missing: null, false, zero, an empty text, an empty
// array or an empty object.
bool profile_is_empty(const Settings &stored);

// The current switches of tab and its free words (stripped, empty ones left out).
ProfileState current_state(const MaskTab &tab);

// Puts state into tab's options column: sets the six switches and leaves one free-word row per
// word, in order (one empty row when there are none); then the candidate lists and the
// highlighting follow the switches (MaskTab::follow_switches).
void apply_state(MaskTab &tab, const ProfileState &state);

// The names of the profile store "profiles" of settings, in stored order; empty when the
// settings hold no store or it is not an object.
QStringList profile_names(const Settings &settings);

} // namespace verindo
