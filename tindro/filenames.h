#pragma once

#include <QString>

#include <optional>

// Where a requested file name lives inside the served folder. Clients name files relative to
// it; an absolute name, a ".." component or a symbolic link that leads out of it is refused.
namespace Tftp {

std::optional<QString> resolveInFolder(const QString &folder, const QString &name);

QString accessDeniedText(const QString &name);

} // namespace Tftp
