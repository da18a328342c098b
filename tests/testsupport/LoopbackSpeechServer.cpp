/*
 * Runs a TLS gRPC speech service on the loopback address and makes the service account whose
 * tokens it accepts. Each streaming call is checked for a signed bearer token, recorded, and then
 * answered request by request by the test's script. gRPC runs the handlers in its own threads, so
 * the script and the call records are shared with the test under one mutex. listen() must succeed
 * before clients connect, and the destructor stops the handlers before the records go.
 */
#include "LoopbackSpeechServer.h"

#include "TestCertificate.h"

#include "google/cloud/speech/v1/cloud_speech.grpc.pb.h"

#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace speech = google::cloud::speech::v1;

namespace TestSupport {

// --- the service account ------------------------------------------------------------------

struct TestServiceAccount::Key
{
    // Owned here and null when key generation failed; EVP_PKEY_free() accepts null.
    EVP_PKEY* pkey = nullptr;
    ~Key() { EVP_PKEY_free(pkey); }
};

// Makes a fresh RSA key and writes it into a service account JSON. If the key cannot be made or
// exported, the PEM and JSON texts stay empty.
TestServiceAccount::TestServiceAccount(const QString& keyId) : m_key(std::make_unique<Key>()), m_keyId(keyId)
{
    m_key->pkey = EVP_RSA_gen(2048);
    if (!m_key->pkey)
        return;
    BIO* bio = BIO_new(BIO_s_mem());
    if (PEM_write_bio_PrivateKey(bio, m_key->pkey, nullptr, nullptr, 0, nullptr, nullptr) == 1) {
        char* data = nullptr;
        // The pointer leads into the BIO's own memory, so the text is copied out before
        // BIO_free().
        const long size = BIO_get_mem_data(bio, &data);
        m_privateKeyPem = QString::fromLatin1(data, int(size));
    }
    BIO_free(bio);
    if (m_privateKeyPem.isEmpty())
        return;
    const QJsonObject json{{"type", "service_account"},
                           {"project_id", "corvane-test"},
                           {"private_key_id", keyId},
                           {"private_key", m_privateKeyPem},
                           {"client_email", email()},
                           {"client_id", "100000000000000000001"}};
    m_json = QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Indented));
}

// Defined here, where Key is a complete type, as the unique_ptr needs in order to delete it.
TestServiceAccount::~TestServiceAccount() = default;

// Checks an RS256 signature, RSA over SHA-256, against the account's key. Without a key every
// signature is rejected.
bool TestServiceAccount::verify(const QByteArray& signingInput, const QByteArray& signature) const
{
    if (!m_key->pkey)
        return false;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // OpenSSL returns 0 for a mismatch and may return negative values for errors, so only exactly
    // 1 counts as success.
    bool ok = EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, m_key->pkey) == 1 &&
              EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.constData()),
                               std::size_t(signature.size()),
                               reinterpret_cast<const unsigned char*>(signingInput.constData()),
                               std::size_t(signingInput.size())) == 1;
    EVP_MD_CTX_free(ctx);
    return ok;
}

// --- the server ---------------------------------------------------------------------------

namespace {

QByteArray fromBase64Url(const QByteArray& text)
{
    // JWT parts use the URL alphabet and leave out the "=" padding.
    return QByteArray::fromBase64(text, QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QJsonObject jsonPart(const QByteArray& text)
{
    // Text that is not a JSON object gives an empty object, whose missing fields then fail the
    // checks in checkToken().
    return QJsonDocument::fromJson(fromBase64Url(text)).object();
}

// A request carries either the configuration or audio; isConfig tells which fields of the record
// were filled.
SpeechRequest recordOf(const speech::StreamingRecognizeRequest& request)
{
    SpeechRequest record;
    if (request.has_streaming_config()) {
        const speech::StreamingRecognitionConfig& streaming = request.streaming_config();
        record.isConfig = true;
        record.encoding = streaming.config().encoding();
        record.sampleRateHertz = streaming.config().sample_rate_hertz();
        record.languageCode = QString::fromStdString(streaming.config().language_code());
        record.automaticPunctuation = streaming.config().enable_automatic_punctuation();
        record.interimResults = streaming.interim_results();
        record.singleUtterance = streaming.single_utterance();
    } else {
        const std::string& audio = request.audio_content();
        record.audio = QByteArray(audio.data(), int(audio.size()));
    }
    return record;
}

// Each transcript becomes one alternative of its result, in the given order. A response without
// results still makes a message, an empty one.
speech::StreamingRecognizeResponse messageOf(const SpeechResponse& response)
{
    speech::StreamingRecognizeResponse message;
    for (const SpeechResult& result : response) {
        speech::StreamingRecognitionResult* out = message.add_results();
        out->set_is_final(result.isFinal);
        out->set_stability(result.stability);
        for (const QString& transcript : result.transcripts)
            out->add_alternatives()->set_transcript(transcript.toStdString());
    }
    return message;
}

} // namespace

// The gRPC service itself together with the server that runs it. As a member, the server is
// destroyed before the service base it calls into.
struct LoopbackSpeechServer::Impl final : speech::Speech::Service
{
    // Held by reference, so the certificate and the account must outlive the server.
    const TestCertificate& certificate;
    const TestServiceAccount& account;
    std::unique_ptr<grpc::Server> server;
    int port = 0;
    // Atomic because a handler holding its call open polls it without the mutex.
    std::atomic<bool> stopping{false};

    // Guards script and calls, which handler threads and the test both use.
    mutable std::mutex mutex;
    Script script;
    QList<SpeechCall> calls;

    Impl(const TestCertificate& certificate, const TestServiceAccount& account)
        : certificate(certificate), account(account)
    {}

    // Empty when the token is good, else why not.
    QString checkToken(const QByteArray& authorization) const
    {
        // The scheme and its space are 7 characters, which is what mid(7) skips below.
        if (!authorization.startsWith("Bearer "))
            return QStringLiteral("no bearer token");
        const QList<QByteArray> parts = authorization.mid(7).split('.');
        if (parts.size() != 3)
            return QStringLiteral("not a JWT");
        const QJsonObject header = jsonPart(parts[0]);
        const QJsonObject claims = jsonPart(parts[1]);
        if (header.value("alg").toString() != QLatin1String("RS256"))
            return QStringLiteral("alg is not RS256");
        if (header.value("kid").toString() != account.keyId())
            return QStringLiteral("unknown key id ") + header.value("kid").toString();
        // The signature covers the two encoded parts exactly as sent, joined by the dot, so they
        // are not decoded and encoded again. The claims are looked at only after this holds.
        if (!account.verify(parts[0] + '.' + parts[1], fromBase64Url(parts[2])))
            return QStringLiteral("bad signature");
        if (claims.value("iss").toString() != account.email() || claims.value("sub").toString() != account.email())
            return QStringLiteral("issuer or subject is not the service account");
        // The self-signed JWT of a service account names the service's host (AIP-4111).
        const QString audience = QStringLiteral("https://localhost:%1/").arg(port);
        if (claims.value("aud").toString() != audience)
            return QStringLiteral("audience ") + claims.value("aud").toString();
        // exp is in seconds since the epoch, and a token expiring in the current second is already
        // refused.
        if (qint64(claims.value("exp").toDouble()) <= QDateTime::currentSecsSinceEpoch())
            return QStringLiteral("expired");
        return QString();
    }

    // Finds the record by index each time, because a reference kept between updates could dangle
    // when another call is appended to the list.
    template <typename F> void update(int call, F change)
    {
        std::lock_guard<std::mutex> lock(mutex);
        change(calls[call]);
    }

    SpeechAnswer ask(int call, int request)
    {
        // The script runs on a copy, outside the lock, so it may itself call calls() or
        // setScript(); the mutex is not recursive and would deadlock.
        Script copy;
        {
            std::lock_guard<std::mutex> lock(mutex);
            copy = script;
        }
        return copy ? copy(call, request) : SpeechAnswer();
    }

    // Sends the answer; true when it ends the call.
    bool answer(grpc::ServerReaderWriter<speech::StreamingRecognizeResponse, speech::StreamingRecognizeRequest>* rw,
                const SpeechAnswer& answer)
    {
        for (const SpeechResponse& response : answer.responses)
            rw->Write(messageOf(response));
        return answer.end;
    }

    // Handles one call from token check to final status. The script is asked with 0, 1, 2 and so
    // on for each request, and with -1 once the client has finished sending.
    grpc::Status StreamingRecognize(
        grpc::ServerContext* context,
        grpc::ServerReaderWriter<speech::StreamingRecognizeResponse, speech::StreamingRecognizeRequest>* rw) override
    {
        int call = 0;
        QByteArray authorization;
        const auto found = context->client_metadata().find("authorization");
        // The metadata value is not null-terminated, so its size has to be passed along.
        if (found != context->client_metadata().end())
            authorization = QByteArray(found->second.data(), int(found->second.size()));
        const QString refused = checkToken(authorization);
        {
            std::lock_guard<std::mutex> lock(mutex);
            // The index is taken and the record added under one lock, so parallel calls get
            // different numbers. Refused calls are recorded too.
            call = calls.size();
            SpeechCall record;
            record.authorization = authorization;
            record.authorized = refused.isEmpty();
            record.authError = refused;
            calls << record;
        }
        // Every way out goes through here, so a record is marked as ended, with its cancel state,
        // before the status is returned.
        auto finish = [&](const grpc::Status& status) {
            update(call, [&](SpeechCall& c) {
                c.ended = true;
                c.cancelled = context->IsCancelled();
            });
            return status;
        };
        if (!refused.isEmpty())
            return finish(grpc::Status(grpc::StatusCode::UNAUTHENTICATED, "the bearer token is not valid"));

        speech::StreamingRecognizeRequest request;
        int index = 0;
        while (rw->Read(&request)) {
            const SpeechRequest record = recordOf(request);
            // Recorded before the script is asked, so a script that looks at calls() finds the
            // request it is answering.
            update(call, [&](SpeechCall& c) { c.requests << record; });
            const SpeechAnswer reply = ask(call, index++);
            // An answer that ends the call leaves later requests unread. Otherwise its code and
            // message are not used and reading goes on.
            if (answer(rw, reply))
                return finish(grpc::Status(grpc::StatusCode(reply.code), reply.message.toStdString()));
        }
        // Read() fails both when the client finishes sending and when the call is cancelled; only
        // the first counts as half-closed.
        if (context->IsCancelled())
            return finish(grpc::Status::CANCELLED);
        update(call, [](SpeechCall& c) { c.halfClosed = true; });
        const SpeechAnswer reply = ask(call, -1);
        // The result is ignored, since the call ends after this answer anyway, with its code as
        // the status.
        answer(rw, reply);
        // A held call stays open after its responses until the client cancels or the server is
        // destroyed, checked every 5 ms.
        while (reply.hold && !context->IsCancelled() && !stopping)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return finish(grpc::Status(grpc::StatusCode(reply.code), reply.message.toStdString()));
    }
};

LoopbackSpeechServer::LoopbackSpeechServer(const TestCertificate& certificate, const TestServiceAccount& account)
    : d(std::make_unique<Impl>(certificate, account))
{}

LoopbackSpeechServer::~LoopbackSpeechServer()
{
    // Set before Shutdown(), so held calls return by themselves and need not wait for the
    // two-second deadline, when gRPC cancels what is left.
    d->stopping = true;
    // There is no server if listen() was not called or failed.
    if (d->server)
        d->server->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(2));
    // The handlers have returned (gRPC's own wait, which thread checkers do not
    // see); what they recorded goes under the lock they recorded it under.
    std::lock_guard<std::mutex> lock(d->mutex);
    d->calls.clear();
}

// Returns false when the certificate or key file cannot be opened or the server does not start.
bool LoopbackSpeechServer::listen()
{
    QFile certificate(d->certificate.certificatePath());
    QFile key(d->certificate.keyPath());
    if (!certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
        return false;
    grpc::SslServerCredentialsOptions options;
    // The private key comes first in the pair, then the certificate.
    options.pem_key_cert_pairs.push_back({key.readAll().toStdString(), certificate.readAll().toStdString()});
    grpc::ServerBuilder builder;
    // Port 0 lets the system choose a free one, which gRPC writes to d->port during the start; it
    // stays 0 if binding fails.
    builder.AddListeningPort("127.0.0.1:0", grpc::SslServerCredentials(options), &d->port);
    builder.RegisterService(d.get());
    d->server = builder.BuildAndStart();
    return d->server && d->port > 0;
}

quint16 LoopbackSpeechServer::port() const
{
    return quint16(d->port);
}

QString LoopbackSpeechServer::endpoint() const
{
    return QStringLiteral("localhost:%1").arg(d->port);
}

void LoopbackSpeechServer::setScript(Script script)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Takes effect with the next question to the script, also in calls already under way.
    d->script = std::move(script);
}

QList<SpeechCall> LoopbackSpeechServer::calls() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // A snapshot: calls still running go on changing the server's list, not the returned one.
    return d->calls;
}

int LoopbackSpeechServer::callCount() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->calls.size();
}

SpeechCall LoopbackSpeechServer::lastCall() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // The call that started last, which may still be running; a default record when there was
    // none.
    return d->calls.isEmpty() ? SpeechCall() : d->calls.last();
}

} // namespace TestSupport
