/*
 * Gives each kind of backend failure its own exception type and holds the fixed texts for them.
 * The types share ApiException as base, so a caller can catch one kind or all of them, while the
 * Failure::Kind passed up to TypedError carries the same distinction as a value. The type fixes
 * the kind; whoever throws chooses just the text.
 */
#pragma once

#include "core/Failure.h"

#include <QString>

#include <exception>

namespace telvora {

// Every failure of a backend call. Its text (what screens show) is `message`;
// its kind follows from its type.
class ApiException : public TypedError
{
public:
    // Thrown directly, the base type means kind `request`, used for failures that none of the
    // types below describes.
    explicit ApiException(QString message)
        : TypedError(Failure::Kind::request, std::move(message))
    {
    }

protected:
    // Protected, so a kind other than `request` can be chosen by a derived type alone.
    ApiException(Failure::Kind kind, QString message)
        : TypedError(kind, std::move(message))
    {
    }
};

// The second argument must be an enumerator of Failure::Kind. The class's closing semicolon is
// part of the macro, so its uses need none.
#define TELVORA_API_EXCEPTION_KIND(Name, failureKind)                                                        \
    class Name : public ApiException                                                                         \
    {                                                                                                        \
    public:                                                                                                  \
        explicit Name(QString message)                                                                       \
            : ApiException(Failure::Kind::failureKind, std::move(message))                                   \
        {                                                                                                    \
        }                                                                                                    \
    };

TELVORA_API_EXCEPTION_KIND(ApiConnectionException, connection)
TELVORA_API_EXCEPTION_KIND(ApiContractException, contract)
TELVORA_API_EXCEPTION_KIND(ApiSessionExpiredException, sessionExpired)
TELVORA_API_EXCEPTION_KIND(ApiNotFoundException, notFound)
TELVORA_API_EXCEPTION_KIND(ApiServerException, server)
TELVORA_API_EXCEPTION_KIND(ApiBusinessException, business)

#undef TELVORA_API_EXCEPTION_KIND

// The fixed texts that the gateway's failures carry.
namespace apiMessage {
// ApiHandler converts these texts with QString::fromLatin1, so they stay plain ASCII: an accented
// letter stored as UTF-8 would show as two wrong characters.
inline constexpr char sessionExpired[] = "Sessao expirada.";
inline constexpr char notFound[] = "Servico nao encontrado no servidor.";
inline constexpr char serverUnavailable[] = "Servidor indisponivel no momento.";
inline constexpr char emptyAnswer[] = "O servidor retornou uma resposta vazia.";
inline constexpr char invalidFormat[] = "O servidor retornou um formato de dados invalido.";
inline constexpr char unexpectedAnswer[] = "Resposta inesperada do servidor.";
inline constexpr char unexpectedData[] = "Dados inesperados retornados pelo servidor.";
inline constexpr char noConnection[] = "Sem conexao com o servidor.";
inline constexpr char answerTimedOut[] = "O servidor demorou a responder. Tente novamente.";
// Points to the shared text instead of copying it, so the two cannot drift apart.
inline constexpr const char *unexpectedFailure = unexpectedFailureText;
inline constexpr char operationFailed[] = "Nao foi possivel concluir a operacao.";
inline constexpr char technicalHidden[] = "Ocorreu um erro interno ao processar os dados.";
// "Falha na requisicao. Codigo <code>."
QString requestFailed(int statusCode);
} // namespace apiMessage

} // namespace telvora
