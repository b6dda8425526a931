#pragma once

#include <QWidget>

#include <functional>

// The program's own dialog of that class (a direct child of `owner`), or, for window tests
// without the others, a new one on `owner`, handed to `translate` first.
template <typename Dialog>
Dialog *ownDialog(QWidget *owner, const std::function<void(QWidget *)> &translate)
{
    if (owner) {
        if (auto *found = owner->findChild<Dialog *>(QString(), Qt::FindDirectChildrenOnly))
            return found;
    }
    auto *made = new Dialog(owner);
    if (translate)
        translate(made);
    return made;
}
