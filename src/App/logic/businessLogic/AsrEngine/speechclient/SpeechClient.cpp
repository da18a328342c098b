/*
 * Wraps the generated gRPC stub of the Speech service behind plain structs. Client builds the
 * channel and stub, or records why the credential is unusable, and each RecognizeStream shares
 * that stub for one call: start, configuration, audio, writesDone, and finish once read returns
 * false. Starting, sending, half-closing and finishing take writeMutex; read and cancel do not, so
 * a blocked read holds up neither sending nor cancelling.
 */
#include "SpeechClient.h"

#include "google/cloud/speech/v1/cloud_speech.grpc.pb.h"

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>

#include <cstdlib>
#include <mutex>

namespace speech = google::cloud::speech::v1;

namespace SpeechClient {

namespace {

Status statusOf(const grpc::Status& status)
{
    return Status{static_cast<int>(status.error_code()), status.error_message()};
}

} // namespace

struct RecognizeStream::Impl
{
    // Shared ownership keeps the stub and its channel alive for this stream even if the Client is
    // destroyed first.
    std::shared_ptr<speech::Speech::Stub> stub; // null: the credential is unusable
    std::string credentialError;
    // A context serves a single call. It is declared before call and is therefore destroyed after
    // it.
    grpc::ClientContext context;
    std::unique_ptr<grpc::ClientReaderWriter<speech::StreamingRecognizeRequest,
                                             speech::StreamingRecognizeResponse>>
        call;
    // write, writesDone and finish may come from two threads (the sender and
    // the reader that saw the end); gRPC wants them one at a time.
    std::mutex writeMutex;
    bool halfClosed = false;
    bool finished = false;
    Status startFailure;

    bool writeRequest(const speech::StreamingRecognizeRequest& request)
    {
        std::lock_guard<std::mutex> lock(writeMutex);
        if (!call || halfClosed || finished)
            return false;
        // May block with writeMutex held; cancel, which takes no lock, can still end it. False
        // means the stream is broken, and finish then tells why.
        return call->Write(request);
    }
};

RecognizeStream::RecognizeStream(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}

RecognizeStream::~RecognizeStream()
{
    // A call still running is cancelled, so nothing waits on it afterwards.
    if (d->call && !d->finished)
        d->context.TryCancel();
}

bool RecognizeStream::start()
{
    std::lock_guard<std::mutex> lock(d->writeMutex);
    // A repeated start keeps the existing call and reports success; the context could not serve a
    // second one.
    if (d->call)
        return true;
    if (!d->stub) {
        d->startFailure = Status{static_cast<int>(grpc::StatusCode::UNAUTHENTICATED), d->credentialError};
        return false;
    }
    // Blocks until the call is under way or has failed; cancel ends the wait.
    d->call = d->stub->StreamingRecognize(&d->context);
    return d->call != nullptr;
}

// The configuration and the audio share a oneof in the request, so a message carries one or the
// other. The service expects this one first.
bool RecognizeStream::write(const StreamingConfig& config)
{
    speech::StreamingRecognizeRequest request;
    speech::StreamingRecognitionConfig* streaming = request.mutable_streaming_config();
    speech::RecognitionConfig* recognition = streaming->mutable_config();
    recognition->set_encoding(speech::RecognitionConfig::LINEAR16);
    recognition->set_sample_rate_hertz(config.sampleRateHertz);
    recognition->set_language_code(config.languageCode);
    recognition->set_enable_automatic_punctuation(config.enableAutomaticPunctuation);
    streaming->set_interim_results(config.interimResults);
    streaming->set_single_utterance(config.singleUtterance);
    return d->writeRequest(request);
}

bool RecognizeStream::write(const char* audio, std::size_t size)
{
    speech::StreamingRecognizeRequest request;
    // Copies the bytes, so the caller's buffer needs to live only until write returns.
    request.set_audio_content(audio, size);
    return d->writeRequest(request);
}

bool RecognizeStream::read(StreamingResponse* response)
{
    if (!d->call)
        return false;
    speech::StreamingRecognizeResponse message;
    if (!d->call->Read(&message))
        return false;
    // The reader reuses one response object, so old results have to go or they would pile up.
    // After a failed read the object keeps its previous contents.
    response->results.clear();
    for (const speech::StreamingRecognitionResult& result : message.results()) {
        RecognitionResult plain;
        plain.isFinal = result.is_final();
        plain.stability = result.stability();
        for (const speech::SpeechRecognitionAlternative& alternative : result.alternatives())
            plain.transcripts.push_back(alternative.transcript());
        response->results.push_back(std::move(plain));
    }
    return true;
}

bool RecognizeStream::writesDone()
{
    std::lock_guard<std::mutex> lock(d->writeMutex);
    if (!d->call || d->halfClosed || d->finished)
        return false;
    // Set before the call and kept even if WritesDone fails, so no write can follow a half-close
    // attempt.
    d->halfClosed = true;
    return d->call->WritesDone();
}

Status RecognizeStream::finish()
{
    std::lock_guard<std::mutex> lock(d->writeMutex);
    // Without a call there is nothing to ask gRPC: a failed start left its reason in startFailure,
    // such as UNAUTHENTICATED for an unusable credential, while a status still at 0 means that
    // start recorded no failure.
    if (!d->call)
        return d->startFailure.ok()
                   ? Status{static_cast<int>(grpc::StatusCode::CANCELLED), "the call was not started"}
                   : d->startFailure;
    if (d->finished)
        return Status{static_cast<int>(grpc::StatusCode::FAILED_PRECONDITION), "the call has finished"};
    // gRPC allows one Finish per call. The flag also refuses later writes and keeps the destructor
    // from cancelling a completed call.
    d->finished = true;
    return statusOf(d->call->Finish());
}

void RecognizeStream::cancel()
{
    // Takes no lock on purpose: a Write or Finish blocked under writeMutex would otherwise hold up
    // the very cancel that has to end it.
    d->context.TryCancel();
}

struct Client::Impl
{
    std::shared_ptr<speech::Speech::Stub> stub;
    std::string credentialError;
};

Client::Client(const ClientOptions& options) : d(std::make_unique<Impl>())
{
    std::shared_ptr<grpc::CallCredentials> jwt =
        grpc::ServiceAccountJWTAccessCredentials(options.credentialJson);
    // A null result means gRPC could not use the JSON. The stub then stays null, and start of each
    // stream turns the stored text into its failure.
    if (!jwt) {
        // Never the JSON itself: it holds the private key.
        d->credentialError = "the service-account credential JSON is not usable";
        return;
    }
    grpc::ChannelArguments arguments;
    if (!options.httpProxy.empty())
        arguments.SetString("grpc.http_proxy", options.httpProxy);
    // gRPC sends call credentials only over a secure channel, so the JWT is combined with TLS.
    std::shared_ptr<grpc::ChannelCredentials> credentials =
        grpc::CompositeChannelCredentials(grpc::SslCredentials(grpc::SslCredentialsOptions()), jwt);
    d->stub = speech::Speech::NewStub(grpc::CreateCustomChannel(options.endpoint, credentials, arguments));
}

Client::~Client() = default;

std::unique_ptr<RecognizeStream> Client::streamingRecognize()
{
    auto impl = std::make_unique<RecognizeStream::Impl>();
    impl->stub = d->stub;
    impl->credentialError = d->credentialError;
    // The constructor is private and make_unique cannot reach it; Client, as a friend, can call
    // new itself.
    return std::unique_ptr<RecognizeStream>(new RecognizeStream(std::move(impl)));
}

std::string Client::environmentProxy()
{
    const char* value = std::getenv("GRPC_PROXY");
    // getenv returns null for an unset variable, from which a std::string must not be built. Unset
    // and empty both come out as "", which means no proxy argument for the channel.
    return value ? std::string(value) : std::string();
}

} // namespace SpeechClient
