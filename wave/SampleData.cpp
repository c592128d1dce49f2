#include "wave/SampleData.h"

#include <iterator>

namespace wave {

void SampleData::append(Range range) {
    if (range.length == 0)
        return;
    size_ += range.length;
    ranges_.push_back(std::move(range));
}

void SampleData::append(const SampleData& other) {
    ranges_.insert(ranges_.end(), other.ranges_.begin(), other.ranges_.end());
    size_ += other.size_;
}

void SampleData::append(SampleData&& other) {
    if (ranges_.empty()) {
        *this = std::move(other);
    } else {
        ranges_.insert(ranges_.end(), std::make_move_iterator(other.ranges_.begin()),
                       std::make_move_iterator(other.ranges_.end()));
        size_ += other.size_;
    }
    other.ranges_.clear();
    other.size_ = 0;
}

void SampleData::truncate(std::uint64_t size) {
    while (size_ > size) {
        Range& last = ranges_.back();
        const std::uint64_t excess = size_ - size;
        if (last.length > excess) {
            last.length -= excess;
            size_ = size;
        } else {
            size_ -= last.length;
            ranges_.pop_back();
        }
    }
}

}  // namespace wave
