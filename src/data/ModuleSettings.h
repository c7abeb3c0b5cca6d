#pragma once
// Settings of the module that do not come from the host: read from "conferencia.ini"
// beside the host executable, or from the file named by TAVRO_CONFIG.
//
//   [database]
//   role=tavro_user        ; the role that carries the application's rights

#include <QString>

namespace data {

class ModuleSettings
{
public:
    static QString configPath();
    // The application role enabled on connections the module opens itself. Throws when
    // the setting is not a plain role name.
    static QString databaseRole();
};

} // namespace data
