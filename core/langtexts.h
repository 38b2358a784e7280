// The texts of one language by id, as the language module keeps them: the texts one after
// another in one buffer and the ids in ascending order beside them, made in one pass over a
// language file without an allocation per text.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marvane {

// Not locked: the module's table is guarded by LanguageTextLock.
class LangTextTable {
public:
    // Reads the lines of a language file (the text becomes the table's buffer) as
    // ParseLangFileText does, replacing what the table held. On failure the table holds the
    // lines before the broken one.
    bool Parse(std::u16string text, std::u16string& error);
    // The text of `id`, valid until the table next changes; nothing when the id has none.
    std::optional<std::u16string_view> Find(int id) const;
    // Gives `id` the text, adding the id when it has none.
    void Set(int id, std::u16string_view text);
    // Empties the table and frees its memory.
    void Clear();
    size_t size() const { return slots_.size(); }
    void swap(LangTextTable& other) noexcept {
        buffer_.swap(other.buffer_);
        slots_.swap(other.slots_);
    }
    // Calls f(id, text) for each id in ascending order.
    template <class F>
    void ForEach(F&& f) const {
        for (const Slot& s : slots_)
            f(s.id, std::u16string_view(buffer_.data() + s.offset, s.length));
    }

private:
    struct Slot {
        int id;
        size_t offset;
        size_t length;
    };
    std::vector<Slot>::const_iterator LowerBound(int id) const;

    std::u16string buffer_;
    std::vector<Slot> slots_;
};

}  // namespace marvane
