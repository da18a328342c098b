#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace TestSupport {

class TestCertificate;

// A service-account credential for tests only: an RSA key made with OpenSSL
// when the object is built, in the JSON form of a service-account key file.
// The key is never used outside the test process.
class TestServiceAccount
{
public:
    explicit TestServiceAccount(const QString& keyId = QStringLiteral("test-key-1"));
    ~TestServiceAccount();
    TestServiceAccount(const TestServiceAccount&) = delete;
    TestServiceAccount& operator=(const TestServiceAccount&) = delete;

    bool isValid() const { return !m_json.isEmpty(); }
    QString json() const { return m_json; }
    QString email() const { return QStringLiteral("speech-tester@corvane-test.iam.gserviceaccount.com"); }
    QString keyId() const { return m_keyId; }
    // The PEM text of the private key, as the JSON holds it.
    QString privateKeyPem() const { return m_privateKeyPem; }
    // RS256 signature check of a JWT signing input under the public half.
    bool verify(const QByteArray& signingInput, const QByteArray& signature) const;

private:
    struct Key;
    std::unique_ptr<Key> m_key;
    QString m_keyId;
    QString m_privateKeyPem;
    QString m_json;
};

// One request of a StreamingRecognize call, as the server read it.
struct SpeechRequest
{
    bool isConfig = false;
    // The streaming configuration (isConfig).
    int encoding = 0; // RecognitionConfig.AudioEncoding; LINEAR16 is 1
    int sampleRateHertz = 0;
    QString languageCode;
    bool automaticPunctuation = false;
    bool interimResults = false;
    bool singleUtterance = false;
    // An audio request.
    QByteArray audio;
};

// One call from its start to its end.
struct SpeechCall
{
    QByteArray authorization; // the header as sent
    bool authorized = false;
    QString authError; // why the bearer token was refused
    QList<SpeechRequest> requests;
    bool halfClosed = false; // the client's writes-done arrived
    bool cancelled = false;  // the client cancelled the call
    bool ended = false;
};

struct SpeechResult
{
    bool isFinal = false;
    float stability = 0;
    QStringList transcripts;
};
using SpeechResponse = QList<SpeechResult>;

// What the script answers at one point of a call.
struct SpeechAnswer
{
    QList<SpeechResponse> responses; // sent in order
    // Then the call ends with this status (0 OK).
    bool end = false;
    int code = 0;
    QString message;
    // After the half-close: keep the call open until the client cancels it.
    bool hold = false;
};

// A gRPC server on 127.0.0.1 that implements google.cloud.speech.v1.Speech /
// StreamingRecognize from the program's own stubs, under TLS with the
// certificate given (made for "localhost"). Every call must carry the bearer
// JWT of the service account: RS256 under its key, issuer and subject its
// e-mail, audience "https://localhost:<port>/"; other calls end with
// UNAUTHENTICATED. It records every request and answers from a script, which
// is asked after each request (index 0 is the configuration) and, with index
// -1, after the half-close; without an answer that ends or holds it, the call
// ends with OK after the half-close. Serves on gRPC's own threads.
class LoopbackSpeechServer
{
public:
    using Script = std::function<SpeechAnswer(int call, int request)>;

    LoopbackSpeechServer(const TestCertificate& certificate, const TestServiceAccount& account);
    ~LoopbackSpeechServer();
    LoopbackSpeechServer(const LoopbackSpeechServer&) = delete;
    LoopbackSpeechServer& operator=(const LoopbackSpeechServer&) = delete;

    bool listen();
    quint16 port() const;
    // "localhost:<port>", the form of the endpoint setting.
    QString endpoint() const;

    void setScript(Script script);
    QList<SpeechCall> calls() const;
    int callCount() const;
    // The last call, or an empty record.
    SpeechCall lastCall() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace TestSupport
