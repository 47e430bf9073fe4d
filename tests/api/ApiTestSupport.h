#pragma once

#include "service/api/ApiException.h"

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <exception>

namespace telvora::test {

// The kind of an ApiException as its class name, or "other" for anything else.
inline QString apiKind(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiConnectionException &) {
        return QStringLiteral("ApiConnectionException");
    } catch (const ApiContractException &) {
        return QStringLiteral("ApiContractException");
    } catch (const ApiSessionExpiredException &) {
        return QStringLiteral("ApiSessionExpiredException");
    } catch (const ApiNotFoundException &) {
        return QStringLiteral("ApiNotFoundException");
    } catch (const ApiServerException &) {
        return QStringLiteral("ApiServerException");
    } catch (const ApiBusinessException &) {
        return QStringLiteral("ApiBusinessException");
    } catch (const ApiException &) {
        return QStringLiteral("ApiException");
    } catch (...) {
    }
    return QStringLiteral("other");
}

// Collects the "telvora.api" lines written while it lives; other categories
// go on to the previous handler.
class ApiLogCapture
{
public:
    ApiLogCapture()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("telvora.api.debug=true"));
        lines().clear();
        previous() = qInstallMessageHandler(&ApiLogCapture::handle);
    }
    ~ApiLogCapture() { qInstallMessageHandler(previous()); }

    QStringList taken()
    {
        QStringList out = lines();
        lines().clear();
        return out;
    }

    // Each expected text must begin the line at its place, after the
    // "[API][<endpoint>] " prefix, and there must be as many lines as texts.
    static bool matches(const QStringList &captured, const QString &endpoint, const QStringList &expected,
                        QString *why)
    {
        const QString prefix = QStringLiteral("[API][") + endpoint + QStringLiteral("] ");
        bool ok = captured.size() == expected.size();
        for (qsizetype i = 0; ok && i < expected.size(); ++i)
            ok = captured[i].startsWith(prefix + expected[i]);
        if (!ok)
            *why = QStringLiteral("expected lines starting with:\n  ") + expected.join(QStringLiteral("\n  "))
                + QStringLiteral("\ngot:\n  ") + captured.join(QStringLiteral("\n  "));
        return ok;
    }

private:
    static QStringList &lines()
    {
        static QStringList captured;
        return captured;
    }
    static QtMessageHandler &previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (context.category && qstrcmp(context.category, "telvora.api") == 0) {
            lines().append(message);
            return;
        }
        if (previous())
            previous()(type, context, message);
    }
};

} // namespace telvora::test
