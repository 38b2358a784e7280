// Language texts by number. Every text shown to a user is looked up by its numeric id.
#pragma once

#include <string>

namespace marvane {

// The text of `id` in the current UI language, copied under the language lock. An id without a
// text gives an empty text or throws CvxException "ID=%d language text can't be found.",
// depending on the policy the module chose at start-up.
std::u16string GetLangText(int id);

// Puts a text into the cache of the current language (language files and tests use it).
void SetLangText(int id, const std::u16string& text);

// What GetLangText does for an id that has no text.
enum class MissingLangTextPolicy { EmptyText, Throw };
void SetMissingLangTextPolicy(MissingLangTextPolicy policy);

}  // namespace marvane
