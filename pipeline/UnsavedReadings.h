// Counts the readings the table holds that no save has covered yet: what
// closing the window would leave only in the recording.
#pragma once

#include "pipeline/ReadingConsumer.h"

#include <cstdint>

namespace dazod8o {

class UnsavedReadings : public ReadingConsumer {
public:
    void Take(const Reading&, std::int64_t row) override {
        if (row >= 0)
            ++count_;
    }
    // The table's rows are gone, or came from a file: none is unsaved.
    void Cleared() override { count_ = 0; }
    void Loaded(const MeasurementStore&) override { count_ = 0; }

    std::uint64_t Count() const { return count_; }
    // A save covered the `covered` readings counted when it began; those
    // that came during its dialogs stay unsaved.
    void Saved(std::uint64_t covered) { count_ -= covered < count_ ? covered : count_; }

private:
    std::uint64_t count_ = 0;
};

} // namespace dazod8o
