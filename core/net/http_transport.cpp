/*
 * Performs one blocking HTTP/1.1 exchange through a libcurl easy handle and turns the outcome into
 * a reply or a typed error. The request is checked first, then the handle is set up and the
 * transfer run, with libcurl calling back for header lines, body bytes and progress. The callbacks
 * share one state object on the caller's stack: some stamp times, one compares them with the
 * limits, one collects the body up to its cap. Afterwards the flags they left tell a time-out or
 * oversized body from failures sorted by libcurl's code.
 */
#include "core/net/http_transport.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include <curl/curl.h>

#include "core/util/text.h"

namespace sorvia {

namespace {

using SteadyClock = std::chrono::steady_clock;

// curl_global_init is not thread-safe on every build, so call_once makes concurrent first
// exchanges wait until one of them has finished it.
void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return toLowerAscii(a) == toLowerAscii(b);
}

bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

// State shared with libcurl's callbacks during one exchange.
struct Exchange {
  const HttpLimits* limits = nullptr;
  SteadyClock::time_point startedAt;
  std::optional<SteadyClock::time_point> connectedAt;
  std::optional<SteadyClock::time_point> headAt;
  bool currentHeadIsInterim = false;  // a 1xx head is followed by the real one
  std::string body;
  bool tooLarge = false;
  std::optional<std::string> timedOut;  // which wait ran out
};

// libcurl hands over one complete header line per call, without a terminating zero, so the length
// comes from size * count.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  const std::string_view line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    // "HTTP/1.1 100 Continue": a status of the form 1xx is interim.
    const auto space = line.find(' ');
    // In "HTTP/1.1 200 OK" the space is at 8 and line[9] is '2', so this head is final; after a
    // "100" the blank line leaves headAt unset.
    ex->currentHeadIsInterim = space != std::string_view::npos && space + 1 < line.size() && line[space + 1] == '1';
  } else if ((line == "\r\n" || line == "\n") && !ex->currentHeadIsInterim && !ex->headAt) {
    ex->headAt = SteadyClock::now();
  }
  return size * count;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  const size_t n = size * count;
  // A body of exactly maxBodyBytes passes: with a cap of 10 and 6 bytes held, 4 more are taken but
  // 5 more are refused.
  if (ex->body.size() + n > ex->limits->maxBodyBytes) {
    ex->tooLarge = true;
    return 0;  // makes libcurl stop with a write error
  }
  ex->body.append(data, n);
  return n;
}

// Runs once the connection stands, TLS included, and before the request is sent, so the wait for
// the head also covers sending the request body.
int onConnected(void* user, char*, char*, int, int) {
  static_cast<Exchange*>(user)->connectedAt = SteadyClock::now();
  return CURL_PREREQFUNC_OK;
}

// One wait is checked per call, chosen by which time stamps exist, and each starts where the one
// before ended. A non-zero return makes libcurl abort with CURLE_ABORTED_BY_CALLBACK; timedOut
// keeps the reason for httpExchange.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* ex = static_cast<Exchange*>(user);
  const auto now = SteadyClock::now();
  if (!ex->connectedAt) {
    if (now - ex->startedAt > ex->limits->open) ex->timedOut = "opening the connection";
  } else if (!ex->headAt) {
    if (now - *ex->connectedAt > ex->limits->head) ex->timedOut = "waiting for the reply";
  } else if (now - *ex->headAt > ex->limits->body) {
    ex->timedOut = "reading the reply body";
  }
  return ex->timedOut ? 1 : 0;
}

// Never yields timeout or invalidBody: httpExchange raises those from the callbacks' flags before
// it comes here.
HttpFailureKind classify(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:  // only the connect limit is left to libcurl
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_INTERFACE_FAILED:
      return HttpFailureKind::socket;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
      return HttpFailureKind::tls;
    default:
      // A reply that breaks HTTP, a connection closed before or during the reply, and
      // anything else the HTTP layer reports.
      return HttpFailureKind::protocol;
  }
}

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

bool hasHeader(const HttpRequest& request, std::string_view name) {
  return std::any_of(request.headers.begin(), request.headers.end(),
                     [&](const HttpHeader& h) { return equalsIgnoringAsciiCase(h.name, name); });
}

std::unique_ptr<curl_slist, SlistDeleter> buildHeaderList(const HttpRequest& request) {
  std::unique_ptr<curl_slist, SlistDeleter> list;
  auto add = [&list](const std::string& line) {
    curl_slist* next = curl_slist_append(list.get(), line.c_str());
    if (next == nullptr) throw std::bad_alloc();
    // Appending to a non-empty list returns the same head pointer, so a reset without this release
    // would free the list just extended.
    list.release();
    list.reset(next);
  };
  for (const HttpHeader& h : request.headers) {
    // A line break would end the header early and start another, and a colon in the name would
    // shift where the value begins.
    const bool badName = h.name.empty() || h.name.find_first_of(":\r\n \t") != std::string::npos;
    if (badName || h.value.find_first_of("\r\n") != std::string::npos) {
      throw std::invalid_argument("invalid HTTP header: " + h.name);
    }
    // "Name;" is libcurl's spelling of a header with an empty value.
    add(h.value.empty() ? h.name + ";" : h.name + ": " + h.value);
  }
  // libcurl adds these on its own; "Name:" removes them unless the caller set them.
  for (const char* name : {"Expect", "Accept", "Content-Type"}) {
    if (!hasHeader(request, name)) add(std::string(name) + ":");
  }
  return list;
}

}  // namespace

std::string_view httpFailureKindName(HttpFailureKind kind) {
  switch (kind) {
    case HttpFailureKind::socket: return "socket";
    case HttpFailureKind::timeout: return "timeout";
    case HttpFailureKind::protocol: return "protocol";
    case HttpFailureKind::tls: return "tls";
    case HttpFailureKind::invalidBody: return "invalidBody";
  }
  return "unknown";
}

HttpReply httpExchange(const HttpRequest& request, const HttpLimits& limits) {
  if (!startsWithIgnoringAsciiCase(request.url, "http://") && !startsWithIgnoringAsciiCase(request.url, "https://")) {
    throw std::invalid_argument("not an http or https address: " + request.url);
  }
  if (request.method.empty() || request.method.find_first_of(" \r\n\t") != std::string::npos) {
    throw std::invalid_argument("invalid HTTP method: " + request.method);
  }
  initCurlOnce();

  std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
  if (!handle) throw HttpTransportError(HttpFailureKind::protocol, "could not create an HTTP client");
  CURL* h = handle.get();
  auto headers = buildHeaderList(request);

  Exchange ex;
  ex.limits = &limits;
  char errorText[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(h, CURLOPT_PROXY, "");  // never through an environment proxy
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  // With the defaults this is min(5000, 30000) = 5000 ms, so a stalled connect ends as
  // CURLE_OPERATION_TIMEDOUT, a socket failure, well before the open wait runs out.
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::min(limits.connect, limits.open).count()));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &ex);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &ex);
  curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, &onConnected);
  curl_easy_setopt(h, CURLOPT_PREREQDATA, &ex);
  // libcurl calls onProgress only with NOPROGRESS off; without this line the open, head and body
  // waits would not be enforced there.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &onProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &ex);

  const bool sendsBody = request.body.has_value();
  const bool bodyMethod = request.method == "POST" || request.method == "PUT" || request.method == "PATCH";
  if (request.method == "GET" && !sendsBody) {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else {
    // A GET with a body comes here too, since setting post fields alone would send it as a POST.
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (sendsBody || bodyMethod) {
      // An absent body on POST/PUT/PATCH still goes out with Content-Length: 0.
      const std::string& bytes = sendsBody ? *request.body : std::string();
      // The size has to be set before COPYPOSTFIELDS, which copies that many bytes; otherwise
      // libcurl would use strlen and cut the body at its first zero byte. A copy is needed because
      // bytes goes out of scope before the transfer runs.
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bytes.size()));
      curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, bytes.c_str());
    }
  }

  ex.startedAt = SteadyClock::now();
  const CURLcode code = curl_easy_perform(h);

  if (code != CURLE_OK) {
    const std::string detail = errorText[0] != '\0' ? std::string(errorText) : std::string(curl_easy_strerror(code));
    if (code == CURLE_ABORTED_BY_CALLBACK && ex.timedOut) {
      throw HttpTransportError(HttpFailureKind::timeout, "timed out " + *ex.timedOut);
    }
    if (code == CURLE_WRITE_ERROR && ex.tooLarge) {
      throw HttpTransportError(HttpFailureKind::invalidBody,
                               "reply body exceeds " + std::to_string(limits.maxBodyBytes) + " bytes");
    }
    throw HttpTransportError(classify(code), detail);
  }

  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  // Checked on the whole body, since a multi-byte character may be split between two onBody calls.
  // An error status such as 404 is still returned as a reply.
  if (!isValidUtf8(ex.body)) {
    throw HttpTransportError(HttpFailureKind::invalidBody, "reply body is not valid UTF-8");
  }
  return HttpReply{static_cast<int>(status), std::move(ex.body)};
}

}  // namespace sorvia
