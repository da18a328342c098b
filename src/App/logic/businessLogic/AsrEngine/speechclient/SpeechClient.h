#pragma once

// A small client of Google Speech-to-Text v1 streaming recognition over gRPC,
// with plain types only: callers never see protobuf or gRPC headers.
//
// The channel is TLS with service-account JWT call credentials made from the
// credential JSON. gRPC reads its roots file from GRPC_DEFAULT_SSL_ROOTS_FILE_PATH
// itself; the proxy named by GRPC_PROXY is handed to the channel explicitly,
// since gRPC on Linux reads only the lower-case proxy variables.

#include <memory>
#include <string>
#include <vector>

namespace SpeechClient {

// A call's outcome: a gRPC status code (0 OK) and its message.
struct Status
{
    int code = 0;
    std::string message;
    bool ok() const { return code == 0; }
};

// The first request of a stream. The audio is always LINEAR16.
struct StreamingConfig
{
    std::string languageCode;
    int sampleRateHertz = 16000;
    bool enableAutomaticPunctuation = true;
    bool interimResults = true;
    bool singleUtterance = false;
};

struct RecognitionResult
{
    bool isFinal = false;
    float stability = 0;
    std::vector<std::string> transcripts; // one per alternative, in order
};

struct StreamingResponse
{
    std::vector<RecognitionResult> results;
};

struct ClientOptions
{
    std::string endpoint;       // "host:port"
    std::string credentialJson; // the service-account key; a secret
    std::string httpProxy;      // the channel's proxy; empty for none
};

// One bidirectional StreamingRecognize call. write, writesDone and finish come
// from one thread at a time, read from one other; cancel from any thread at
// any time (also before start), and it ends every blocked call. Once the call
// is half-closed or finished, writes fail without touching the call.
class RecognizeStream
{
public:
    ~RecognizeStream();
    RecognizeStream(const RecognizeStream&) = delete;
    RecognizeStream& operator=(const RecognizeStream&) = delete;

    // Opens the call; false when it cannot be made (an unusable credential,
    // a cancelled stream); finish then gives the reason.
    bool start();
    bool write(const StreamingConfig& config);
    bool write(const char* audio, std::size_t size);
    // Blocks until a response arrives; false when the call has ended.
    bool read(StreamingResponse* response);
    // Half-close: no more requests.
    bool writesDone();
    // The call's status, once read has returned false (or after a failed start).
    Status finish();
    void cancel();

private:
    friend class Client;
    struct Impl;
    explicit RecognizeStream(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

// The channel to the service. Making it never fails and touches no network;
// an unusable credential shows as the failure of every stream's start.
class Client
{
public:
    explicit Client(const ClientOptions& options);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    std::unique_ptr<RecognizeStream> streamingRecognize();

    // The proxy the program's environment names for the speech traffic (GRPC_PROXY).
    static std::string environmentProxy();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace SpeechClient
