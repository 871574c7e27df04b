#pragma once

// Certificates made by openssl for the TLS tests: a private certificate authority and a server
// certificate it signed for 127.0.0.1 and localhost, as a distributor with its own authority
// would have.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace kv::test {

struct PrivateAuthorityCertificates
{
    QString authority;   // the authority's certificate (PEM), what a client is to trust
    QString certificate; // the server's certificate (PEM), signed by the authority
    QString key;         // the server's key
};

// False, with why, when openssl fails.
inline bool runOpenssl(const QStringList& arguments, QString& why)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), arguments);
    if (openssl.waitForFinished(30000) && openssl.exitStatus() == QProcess::NormalExit &&
        openssl.exitCode() == 0)
        return true;
    const QString error = QString::fromUtf8(openssl.readAllStandardError());
    why = QStringLiteral("openssl %1: %2")
              .arg(arguments.first(), error.isEmpty() ? openssl.errorString() : error);
    return false;
}

// Makes the three files in folder. False, with why, when openssl fails.
inline bool makePrivateAuthorityCertificates(const QString& folder,
                                             PrivateAuthorityCertificates& made, QString& why)
{
    const QDir dir(folder);
    made.authority = dir.filePath(QStringLiteral("authority.pem"));
    made.certificate = dir.filePath(QStringLiteral("server.pem"));
    made.key = dir.filePath(QStringLiteral("server.key"));
    const QString authorityKey = dir.filePath(QStringLiteral("authority.key"));
    const QString request = dir.filePath(QStringLiteral("server.csr"));
    const QString extensions = dir.filePath(QStringLiteral("server.ext"));
    QFile extensionFile(extensions);
    if (!extensionFile.open(QIODevice::WriteOnly) ||
        extensionFile.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                            "basicConstraints=critical,CA:FALSE\n"
                            "extendedKeyUsage=serverAuth\n") < 0) {
        why = QStringLiteral("cannot write ") + extensions;
        return false;
    }
    extensionFile.close();
    const QStringList ecKey{
        QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
        QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    return runOpenssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKey +
                          QStringList{
                              QStringLiteral("-keyout"), authorityKey, QStringLiteral("-out"),
                              made.authority, QStringLiteral("-days"), QStringLiteral("2"),
                              QStringLiteral("-subj"), QStringLiteral("/CN=Kvaltor Test Authority"),
                              QStringLiteral("-addext"),
                              QStringLiteral("basicConstraints=critical,CA:TRUE"),
                              QStringLiteral("-addext"),
                              QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
                      why) &&
           runOpenssl(QStringList{QStringLiteral("req")} + ecKey +
                          QStringList{QStringLiteral("-keyout"), made.key, QStringLiteral("-out"),
                                      request, QStringLiteral("-subj"),
                                      QStringLiteral("/CN=127.0.0.1")},
                      why) &&
           runOpenssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                       request, QStringLiteral("-CA"), made.authority, QStringLiteral("-CAkey"),
                       authorityKey, QStringLiteral("-set_serial"), QStringLiteral("2"),
                       QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"),
                       extensions, QStringLiteral("-out"), made.certificate},
                      why);
}

} // namespace kv::test
