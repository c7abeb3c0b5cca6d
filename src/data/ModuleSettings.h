#pragma once
// Settings of the module that do not come from the host, from its settings files (the
// site's in /etc/conferencia, one beside the launcher, the user's in ~/.config/conferencia,
// the user's winning; or only the file TAVRO_CONFIG names: platform/core/SettingsFiles.h).
//
//   [database]
//   role=tavro_user        ; the role that carries the application's rights
//   tempo_limite_conexao=10 ; seconds a connection the module opens may take (0: none)
//   tempo_limite_comando_etiquetas=30 ; seconds one statement of a label run may take (0: none)
//   tempo_limite_comando=30 ; seconds one statement on the launcher's session may take (0: none)
//   [log]
//   regras="tavro.sql.debug=true;tavro.print.info=true"  ; logging rules, quoted: an
//                                                        ; unquoted value ends at ';' 
//   arquivo=/var/log/conferencia/conferencia.log        ; also written here

#include <QString>

namespace data {

class ModuleSettings
{
public:
    // The application role enabled on connections the module opens itself. Throws when
    // the setting is not a plain role name.
    static QString databaseRole();
    // How long opening a connection of the module's own may take, in seconds (10 unless set).
    static int connectTimeoutSeconds();
    // Seconds without a statement after which the workspace gives its session back to the
    // launcher (a pooler lends the connection meanwhile); 0, the default: never.
    static int idleSessionSeconds();
    // How long one statement of a label run may take, in seconds (30 unless set).
    static int labelStatementTimeoutSeconds();
    // How long one statement on the session adopted from the launcher may take, in seconds
    // (30 unless set); kept by the client, the session's server settings left alone.
    static int statementTimeoutSeconds();
    // The logging rules and the log file of the [log] section (empty when unset).
    struct Log
    {
        QString rules;
        QString file;
    };
    static Log log();
};

} // namespace data
