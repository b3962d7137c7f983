/*
 * A lookup takes the mutex twice, around an unlocked make; order_ holds the same keys as entries_,
 * so both change together.
 */
#include "viewer/imaging/colour/transform_cache.h"

namespace lumo::colour {

TransformRef TransformCache::Find(const std::string& key, const std::function<TransformRef()>& make)
{
    {
        const std::lock_guard lock(mutex_);
        if (const auto it = entries_.find(key); it != entries_.end())
            return it->second;
    }
    TransformRef made = make();
    const std::lock_guard lock(mutex_);
    const auto [it, added] = entries_.try_emplace(key, std::move(made));
    if (added) {
        order_.push_back(key);
        if (order_.size() > kMaxEntries) {
            // The key just added is at the back, so another entry goes and `it` stays valid.
            entries_.erase(order_.front());
            order_.pop_front();
        }
    }
    return it->second;
}

} // namespace lumo::colour
