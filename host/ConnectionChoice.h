#pragma once
// Which server the launcher connects to, from what its command line and environment name.
// Nothing named (no service, server, port or database, on the command line or in libpq's
// variables): the site's service from the settings, as a menu entry starts it. What is not
// named is left to libpq (the service file, its variables, its defaults), except the login:
// --user, PGUSER, the service's, else the operating-system user.

#include "HostSession.h"

#include <QProcessEnvironment>
#include <QString>

// What the command line gives; empty: not given.
struct NamedConnection
{
    QString service;
    QString host;
    QString port;
    QString database;
    QString user;
};

HostOptions chooseConnection(const NamedConnection& commandLine, const QProcessEnvironment& environment,
                             const QString& siteService);

// The site's service, from the settings files' [database] servico ("conferencia" when no
// file says).
QString siteServiceSetting();
