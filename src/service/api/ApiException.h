#pragma once

#include <QString>

#include <exception>

namespace telvora {

// Every failure of a backend call. Its text (what screens show) is `message`.
class ApiException : public std::exception
{
public:
    explicit ApiException(QString message);
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

#define TELVORA_API_EXCEPTION_KIND(Name)                                                                     \
    class Name : public ApiException                                                                         \
    {                                                                                                        \
    public:                                                                                                  \
        using ApiException::ApiException;                                                                    \
    };

TELVORA_API_EXCEPTION_KIND(ApiConnectionException)
TELVORA_API_EXCEPTION_KIND(ApiContractException)
TELVORA_API_EXCEPTION_KIND(ApiSessionExpiredException)
TELVORA_API_EXCEPTION_KIND(ApiNotFoundException)
TELVORA_API_EXCEPTION_KIND(ApiServerException)
TELVORA_API_EXCEPTION_KIND(ApiBusinessException)

#undef TELVORA_API_EXCEPTION_KIND

// The fixed texts that the gateway's failures carry.
namespace apiMessage {
inline constexpr char sessionExpired[] = "Sessao expirada.";
inline constexpr char notFound[] = "Servico nao encontrado no servidor.";
inline constexpr char serverUnavailable[] = "Servidor indisponivel no momento.";
inline constexpr char emptyAnswer[] = "O servidor retornou uma resposta vazia.";
inline constexpr char invalidFormat[] = "O servidor retornou um formato de dados invalido.";
inline constexpr char unexpectedAnswer[] = "Resposta inesperada do servidor.";
inline constexpr char unexpectedData[] = "Dados inesperados retornados pelo servidor.";
inline constexpr char noConnection[] = "Sem conexao com o servidor.";
inline constexpr char answerTimedOut[] = "O servidor demorou a responder. Tente novamente.";
inline constexpr char unexpectedFailure[] = "Ocorreu um erro inesperado no aplicativo.";
inline constexpr char operationFailed[] = "Nao foi possivel concluir a operacao.";
inline constexpr char technicalHidden[] = "Ocorreu um erro interno ao processar os dados.";
// "Falha na requisicao. Codigo <code>."
QString requestFailed(int statusCode);
} // namespace apiMessage

// The text to show for any exception caught by a controller: an ApiException's
// or ParseError's message, else a generic text.
QString errorText(const std::exception &error);
QString errorText(std::exception_ptr error);

} // namespace telvora
