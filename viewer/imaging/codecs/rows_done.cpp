/*
 * Keeps one watcher pointer per thread and passes a decoder's row calls on to it. Scopes nest:
 * each puts back, when destroyed, the pointer it found.
 */
#include "viewer/imaging/codecs/rows_done.h"

namespace lumo {
namespace {

thread_local RowWatcher* t_watcher = nullptr;

} // namespace

RowsScope::RowsScope(RowWatcher& watcher) : outer_(t_watcher)
{
    t_watcher = &watcher;
}

RowsScope::~RowsScope()
{
    t_watcher = outer_;
}

void RowsDone(Bitmap& bitmap, const ColourDescription& colour, int first, int end)
{
    if (t_watcher != nullptr && first < end)
        t_watcher->Rows(bitmap.data(), bitmap.width(), colour, first, end);
}

void SettleRows()
{
    if (t_watcher != nullptr)
        t_watcher->Settle();
}

} // namespace lumo
