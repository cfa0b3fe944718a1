// The client object: its 132 tables with their time-outs, Disconnect's sweep in declaration
// order, destruction with requests pending, and the hand-over on the real client, with and
// without a client mutex.
#include "client/client.h"

#include <chrono>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include "support/recording_client/recording_client.h"

namespace quarvex::client {
namespace {

using namespace std::chrono_literals;

// Opens the tables and the request registration to the tests; a request here only takes the
// next sequence number, as the send path does, and counts itself as sent.
class TestClient : public testing::RecordingClient {
 public:
  using RecordingClient::RecordingClient;

// The using-declarations make the tables public here, yet &TestClient::addbookmarkrequests_ still
// has the type PendingRequests<T> Client::*, because the member belongs to Client. That lets
// Table<T> deduce T from the pointer alone and lets it be applied to a plain Client&.
#define QUARVEX_EXPOSE_TABLE(request) using Client::request##requests_;
  QUARVEX_PENDING_TABLES(QUARVEX_EXPOSE_TABLE)
#undef QUARVEX_EXPOSE_TABLE

  template <typename T>
  using Table = PendingRequests<T> Client::*;

  // Registers a request through the client's own registration, as a request operation does.
  // It reaches the client only as a Client, so that a callback may use it while the client is
  // being destroyed, when nothing but the Client part is left.
  template <typename T>
  static boost::unique_future<T> IssueOn(Client& client, Table<T> table, int& sends) {
    // The sequence number is reached by a member pointer named through TestClient. Writing
    // client.sequence_ on a plain Client& would fall foul of the protected-access rule, and a cast
    // to TestClient would be invalid once that part has been destroyed.
    auto send = [&client, &sends] { ++sends, ++(client.*&TestClient::sequence_); };
    // The pointer's declared type picks the future-returning overload of Request. Converting it to
    // a member of Client lets the call below go through a Client reference.
    boost::unique_future<T> (Client::*request)(PendingRequests<T>&, decltype(send)&&) =
        &TestClient::Request<T, decltype(send)>;
    return (client.*request)(client.*table, std::move(send));
  }

  // Callback form, which hands back a weak handle in place of a future. T is deduced from the
  // table only, since PendingRequests<T>::Callback is a non-deduced context; so callers may pass a
  // generic lambda, or {} for an empty callback.
  template <typename T>
  static boost::weak_ptr<ConnectionBlock> IssueOn(Client& client, Table<T> table, int& sends,
                                                  const typename PendingRequests<T>::Callback& callback) {
    auto send = [&client, &sends] { ++sends, ++(client.*&TestClient::sequence_); };
    boost::weak_ptr<ConnectionBlock> (Client::*request)(PendingRequests<T>&, decltype(send)&&,
                                                        const typename PendingRequests<T>::Callback&) =
        &TestClient::Request<T, decltype(send)>;
    return (client.*request)(client.*table, std::move(send), callback);
  }

  // Both Issue forms count in sends_, a member of TestClient, so they may be used only while the
  // whole object is alive. Callbacks that run during destruction must call IssueOn with a counter
  // of their own.
  template <typename T>
  boost::unique_future<T> Issue(Table<T> table) {
    return IssueOn(*this, table, sends_);
  }

  template <typename T>
  boost::weak_ptr<ConnectionBlock> Issue(Table<T> table, const typename PendingRequests<T>::Callback& callback) {
    return IssueOn(*this, table, sends_, callback);
  }

  int sends_ = 0;
};

// The tables in the order that the client must declare, cancel and destroy them.
const char* const kDeclarationOrder =
    "addbookmark adddisplay addeventaction addfile addgroup addlayout addmap addmediaprofile addnode "
    "addonvifuser addplugin addreceiver addrecording addrecordingjob addrtmpoutput addschedule addsmtpserver "
    "addtrack addtrack2 adduser authenticatedisplay authenticatenode authenticate changebookmark "
    "changeeventaction changegroup changelayout changelayoutname changemap changeonvifuser changeplugin "
    "changereceiver changerecording changerecordingjob changertmpoutput changeschedule changesmtpserver "
    "changetrack changetrack2 changeuser controlstream controlstream2 controlstream3 controlstream4 "
    "createfindmotion createfindobject createstream destroyfindmotion destroyfindobject destroystream "
    "discoverybroadcast enumserialports getauthenticationnonce getchildfolders getdeviceidentifier getfiles "
    "getlocations getobjecttrackstatistics getreceivers getrecordings getrootfolders getsnapshot getstate "
    "gettime keepalive mountfile reboot removebookmark removeclip removedisplay removeeventaction removefile "
    "removegroup removelayout removemap removemediaprofile removenode removeonvifuser removeplugin "
    "removereceiver removerecordingjob removerecordingjobsource removerecording removertmpoutput "
    "removeschedule removeshellydevice removesmtpserver removetrack removetracks removeuser "
    "renameshellydevice setapi setcloudreporting setdisplay setdisplaypane setdvlaapikey setgpsdevice "
    "setguiorder sethttpports setio setldap setlocation setlocationretentiontime setmediaprofile setmqtt "
    "setname setopenstreetmapbaseuris settelegrambottoken setupnpenabled shellydeviceoutputdisableoverride "
    "shellydeviceoutputoverride subscribe subscribediscovery subscribefilestatistics subscribehardwarestats "
    "subscribeobjects subscribepluginlog subscriberecordingjoblog subscriberecordingjobsourcetracklog "
    "subscriberecordinglog subscriberecordingtracklog subscribeuserdevices unmountfile unsubscribediscovery "
    "unsubscribefilestatistics unsubscribehardwarestats unsubscribepluginlog unsubscriberecordingjoblog "
    "unsubscriberecordingjobsourcetracklog unsubscriberecordinglog unsubscriberecordingtracklog "
    "unsubscribeuserdevices";

// Splits on runs of white space, so an empty text gives no words. The name list is built from
// adjacent literals that the language joins without a separator, so each literal but the last must
// end in a space or two names would fuse into one.
std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Each test runs twice, with the parameter deciding whether the client gets a mutex. In the false
// case mutex_ is null, so tests must check it before they dereference it.
class ClientTest : public ::testing::TestWithParam<bool> {
 protected:
  ClientTest()
      : mutex_(GetParam() ? boost::make_shared<std::recursive_mutex>() : nullptr),
        client_(boost::make_shared<TestClient>(io_, mutex_)) {}

  // Declaration order matters: the client is built with the context and the mutex, and members are
  // destroyed in reverse, so client_ drops its reference while both still exist.
  boost::asio::io_context io_;
  boost::shared_ptr<std::recursive_mutex> mutex_;
  boost::shared_ptr<TestClient> client_;
};

INSTANTIATE_TEST_SUITE_P(Mutex, ClientTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "WithMutex" : "WithoutMutex"; });

// The counters start at zero, and the default time-out of 10 is the value that the next test
// expects of each table without an entry of its own.
TEST_P(ClientTest, NewClientHasNothingPending) {
  EXPECT_EQ(client_->GetNumPendingControlStreams(), 0u);
  EXPECT_EQ(client_->GetBytesWritten(), 0u);
  EXPECT_EQ(Client::GetDefaultTimeout(), 10);
  client_->Disconnect();  // never connected: cancels nothing, no harm
  EXPECT_EQ(client_->Disconnects(), 1);
  EXPECT_TRUE(client_->Lines().empty());
}

TEST_P(ClientTest, TablesCarryTheirTimeouts) {
  // Holds the exceptions only. A table not found here must report 10, so a new table with a longer
  // time-out needs an entry: getsnapshot is looked up as 120, while addbookmark is absent and
  // falls back to 10.
  const std::map<std::string, int32_t> longer = {
      {"addfile", 300},        {"mountfile", 300},      {"removefile", 300},      {"unmountfile", 300},
      {"getsnapshot", 120},    {"removerecording", 120}, {"removetrack", 60},     {"removetracks", 60},
      {"setmediaprofile", 60}, {"addmediaprofile", 50}, {"addnode", 50},          {"addtrack", 50},
      {"addtrack2", 50},       {"changetrack", 50},     {"changetrack2", 50},
  };
  std::vector<std::string> names;
// Expands once per table, so names fills in the order of the table macro. Comparing it with the
// word list afterwards catches a table that was added, dropped or moved in one place but not in
// the other.
#define QUARVEX_CHECK_TIMEOUT(request)                                                       \
  {                                                                                          \
    names.push_back(#request);                                                               \
    const auto found = longer.find(#request);                                                \
    EXPECT_EQ(client_->request##requests_.GetTimeout(), found == longer.end() ? 10 : found->second) \
        << #request;                                                                         \
  }
  QUARVEX_PENDING_TABLES(QUARVEX_CHECK_TIMEOUT)
#undef QUARVEX_CHECK_TIMEOUT
  EXPECT_EQ(names, Words(kDeclarationOrder));
}

// The order is observable because each callback runs inside Disconnect and appends its own name;
// the context is never polled here.
TEST_P(ClientTest, DisconnectFailsEveryRequestOfEveryTableInDeclarationOrder) {
  std::vector<std::string> order;
  std::vector<std::string> texts;
  // Two requests per table: within a table the newer one is failed first.
#define QUARVEX_ISSUE(request)                                                                  \
  for (const char* which : {":older", ":newer"}) {                                             \
    client_->Issue(&TestClient::request##requests_, [&order, &texts, which](auto, const auto& r) { \
      order.push_back(std::string(#request) + which);                                          \
      texts.push_back(std::to_string(r.error.code) + " " + r.error.text);                      \
    });                                                                                         \
  }
  // Issues two requests in each of the tables. Four of them are stream control tables
  // (controlstream, controlstream2, controlstream3 and controlstream4), hence the count of 8 that
  // follows.
  QUARVEX_PENDING_TABLES(QUARVEX_ISSUE)
#undef QUARVEX_ISSUE
  EXPECT_EQ(client_->GetNumPendingControlStreams(), 8u);

  client_->Disconnect();
  std::vector<std::string> expected;
  for (const auto& name : Words(kDeclarationOrder)) {
    // The newer request comes first, so the expected list begins addbookmark:newer,
    // addbookmark:older, adddisplay:newer.
    expected.push_back(name + ":newer");
    expected.push_back(name + ":older");
  }
  EXPECT_EQ(order, expected);
  // 132 tables with two requests each make 264 completions, and each must carry the same code and
  // text.
  EXPECT_EQ(texts, std::vector<std::string>(264, "10 Operation cancelled"));
  EXPECT_EQ(client_->GetNumPendingControlStreams(), 0u);

  // A second sweep finds nothing waiting, so order must not grow beyond 264; a callback run twice
  // would show up here.
  client_->Disconnect();
  EXPECT_EQ(order.size(), 264u);
}

TEST_P(ClientTest, RequestsAndDisconnectsFromCallbacksDuringTheSweepEndEachRequestOnce) {
  // The first keep-alive callback issues a request in a table that the sweep has already
  // passed and one in a table still ahead of it; the second one also disconnects.
  std::map<std::string, int> calls;
  // Builds a callback that counts under its own name. The name is captured by value because the
  // parameter is gone when the callback runs, whereas calls is captured by reference and outlives
  // the sweep.
  auto count = [&calls](const std::string& name) {
    return [&calls, name](auto, const auto& r) {
      ++calls[name];
      EXPECT_EQ(r.error.code, 10) << name;
    };
  };
  client_->Issue(&TestClient::getstaterequests_, count("getstate"));
  client_->Issue(&TestClient::keepaliverequests_, [&](auto, const KEEPALIVERESPONSE&) {
    ++calls["keepalive older"];
    client_->Issue(&TestClient::addbookmarkrequests_, count("addbookmark issued"));
    client_->Issue(&TestClient::unsubscribeuserdevicesrequests_, count("unsubscribeuserdevices issued"));
    // This nested sweep starts while the outer one is still at keepalive, with setapi waiting
    // further on. When control returns to the outer sweep, it must not complete setapi a second
    // time.
    client_->Disconnect();
  });
  // Issued last, so it is failed first: addfile sorts before keepalive and has been swept already,
  // while removeuser is still to come. The older callback then does the same with addbookmark and
  // unsubscribeuserdevices.
  client_->Issue(&TestClient::keepaliverequests_, [&](auto, const KEEPALIVERESPONSE&) {
    ++calls["keepalive newer"];
    client_->Issue(&TestClient::addfilerequests_, count("addfile issued"));
    client_->Issue(&TestClient::removeuserrequests_, count("removeuser issued"));
  });
  client_->Issue(&TestClient::setapirequests_, count("setapi"));

  client_->Disconnect();
  // The nested Disconnect of the older keep-alive swept every table again, so nothing waits.
  const std::map<std::string, int> once = {
      {"getstate", 1},       {"keepalive older", 1},    {"keepalive newer", 1},
      {"addbookmark issued", 1}, {"unsubscribeuserdevices issued", 1}, {"addfile issued", 1},
      {"removeuser issued", 1},  {"setapi", 1},
  };
  // Comparing whole maps catches a callback that never ran as well as one that ran twice, since a
  // missing name and a count of 2 both differ from the expected map.
  EXPECT_EQ(calls, once);
#define QUARVEX_EXPECT_EMPTY(request) EXPECT_EQ(client_->request##requests_.Size(), 0u) << #request;
  QUARVEX_PENDING_TABLES(QUARVEX_EXPECT_EMPTY)
#undef QUARVEX_EXPECT_EMPTY
  EXPECT_EQ(client_->Disconnects(), 2);
}

// Whether or not its table was swept already, a request made during the sweep sends nothing
// and completes with code 10 at once, so that a callback that retries cannot keep the sweep
// going.
TEST_P(ClientTest, RequestIssuedDuringTheSweepCompletesAtOnceAndSendsNothing) {
  std::vector<uint16_t> codes;
  boost::unique_future<KEEPALIVERESPONSE> future;
  client_->Issue(&TestClient::keepaliverequests_, [&](auto, const KEEPALIVERESPONSE&) {
    // Asks again in the very table being swept, the case in which a retrying callback could feed
    // the sweep without end.
    future = client_->Issue(&TestClient::keepaliverequests_);
    client_->Issue(&TestClient::addbookmarkrequests_,
                   [&](auto, const ADDBOOKMARKRESPONSE& r) { codes.push_back(r.error.code); });
  });
  // Taken after the one ordinary request, so it is 1. It must be unchanged after the sweep,
  // although the callback has made two more requests.
  const int sends = client_->sends_;
  client_->Disconnect();
  EXPECT_EQ(codes, std::vector<uint16_t>{10});
  // Ready without polling the context, so the completion happened inside Disconnect. The assertion
  // stops the test here because get() on an unready future would block for good.
  ASSERT_TRUE(future.is_ready());
  EXPECT_EQ(future.get().error.code, 10);
  EXPECT_EQ(client_->addbookmarkrequests_.Size(), 0u);
  EXPECT_EQ(client_->keepaliverequests_.Size(), 0u);
  EXPECT_EQ(client_->sends_, sends);
  // After the sweep, requests wait again.
  auto later = client_->Issue(&TestClient::addbookmarkrequests_);
  EXPECT_EQ(client_->addbookmarkrequests_.Size(), 1u);
}

// A request made from inside an immediate code-10 completion completes later from the I/O
// context. It takes the client mutex before its callback's block, as every completion does, so
// that a CancelCallback made under the client mutex keeps one lock order with it.
TEST_P(ClientTest, ACompletionPostedDuringTheSweepHoldsTheClientMutex) {
  // Tells whether the mutex is held by trying it from another thread. It is recursive, so a
  // try_lock on the holding thread would succeed and prove nothing; get() waits for the answer
  // before the callback goes on.
  const auto held_elsewhere = [this] {
    return std::async(std::launch::async, [this] {
             if (!mutex_->try_lock()) return true;
             mutex_->unlock();
             return false;
           }).get();
  };
  boost::weak_ptr<ConnectionBlock> posted;
  boost::unique_future<ADDBOOKMARKRESPONSE> later;
  std::vector<uint16_t> codes;
  bool locked = false;
  // Three levels are needed. The sweep runs the first callback, whose request completes at once
  // and runs the second; the gettime request made in there is inside an immediate completion, so
  // its own completion is posted rather than nested deeper.
  client_->Issue(&TestClient::keepaliverequests_, [&](auto, const KEEPALIVERESPONSE&) {
    client_->Issue(&TestClient::keepaliverequests_, [&](auto, const KEEPALIVERESPONSE&) {
      posted = client_->Issue(&TestClient::gettimerequests_, [&](auto, const GETTIMERESPONSE& response) {
        codes.push_back(response.error.code);
        // Without a client mutex there is nothing to hold, so the check passes by itself; the
        // short circuit also keeps held_elsewhere from dereferencing a null pointer.
        locked = !mutex_ || held_elsewhere();
        later = client_->Issue(&TestClient::addbookmarkrequests_);  // takes the client mutex in here
      });
    });
  });
  client_->Disconnect();
  // Still empty once Disconnect has returned, which shows that the third completion was deferred;
  // the poll below is what runs it.
  EXPECT_TRUE(codes.empty());
  io_.poll();
  EXPECT_EQ(codes, std::vector<uint16_t>{10});
  EXPECT_TRUE(locked);
  // The client mutex is taken before the cancel, the order that completions also follow. The
  // callback has run by now, so there is nothing left to withdraw. In the run without a mutex the
  // lock is built from a null pointer.
  ClientLock lock(mutex_);
  CancelCallback(posted);
}

// The three requests take sequence numbers 1, 2 and 3 across three tables. The count adds up the
// tables, and a request with an empty callback counts like the others.
TEST_P(ClientTest, StreamControlRequestsCountWhicheverTableTheyWaitIn) {
  auto a = client_->Issue(&TestClient::controlstreamrequests_);
  auto b = client_->Issue(&TestClient::controlstream3requests_);
  client_->Issue(&TestClient::controlstream4requests_, {});
  EXPECT_EQ(client_->GetNumPendingControlStreams(), 3u);
  client_->controlstream3requests_.Set(2, CONTROLSTREAMRESPONSE(Error(0, "")));  // the second request sent
  io_.poll();
  EXPECT_TRUE(b.is_ready());
  EXPECT_FALSE(a.is_ready());
  EXPECT_EQ(client_->GetNumPendingControlStreams(), 2u);
}

TEST_P(ClientTest, ResponseIsHandedOverThroughTheContext) {
  auto future = client_->Issue(&TestClient::gettimerequests_);
  // The first request sent has sequence number 1. Set only queues the delivery: the future stays
  // unready until the context is polled, so the completion does not run on the stack of whoever
  // calls Set.
  client_->gettimerequests_.Set(1, GETTIMERESPONSE(uint64_t{1234}));
  EXPECT_FALSE(future.is_ready());
  io_.poll();
  ASSERT_TRUE(future.is_ready());
  const GETTIMERESPONSE response = future.get();
  EXPECT_EQ(response.error.code, 0);
  EXPECT_EQ(response.time, 1234u);
}

// Only the request that timed out gets code 11. The Disconnect that follows fails the remaining
// ones with code 10, as the subscribe request shows.
TEST_P(ClientTest, TimeoutFailsTheRequestAndDisconnectsThroughTheOverride) {
  auto other = client_->Issue(&TestClient::subscriberequests_);
  int calls = 0;
  uint16_t code = 0;
  std::string text;
  client_->Issue(&TestClient::keepaliverequests_, [&](std::chrono::nanoseconds, const KEEPALIVERESPONSE& r) {
    ++calls;
    code = r.error.code;
    text = r.error.text;
  });
  // The subscribe request took sequence number 1, so the keep-alive is 2. The callback runs within
  // this call, and calls must stay at 1 because the sweep that follows must not fail the same
  // request again.
  client_->keepaliverequests_.Timeout({}, 2);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(code, 11);
  EXPECT_EQ(text, "Operation timeout");
  EXPECT_EQ(client_->Disconnects(), 1);
  ASSERT_TRUE(other.is_ready());
  EXPECT_EQ(other.get().error.code, 10);
}

TEST_P(ClientTest, CallbackMayIssueARequestOnTheSameClient) {
  boost::unique_future<KEEPALIVERESPONSE> next;
  client_->Issue(&TestClient::keepaliverequests_, [&](std::chrono::nanoseconds, const KEEPALIVERESPONSE&) {
    // Issues into the table whose completion is being delivered. Unlike a request made during a
    // sweep, this one is really sent and has to wait, so the future is valid but not ready and
    // sends_ reaches 2.
    next = client_->Issue(&TestClient::keepaliverequests_);
  });
  client_->keepaliverequests_.Set(1, KEEPALIVERESPONSE(Error(0, "")));
  io_.poll();
  ASSERT_TRUE(next.valid());
  EXPECT_FALSE(next.is_ready());
  EXPECT_EQ(client_->sends_, 2);
}

// Dropping the last reference must complete what is pending just as Disconnect does, for futures
// and callbacks alike, and must cope with callbacks that use the client again meanwhile.
TEST_P(ClientTest, DestroyingTheLastReferenceCompletesEveryRequestOnce) {
  std::map<std::string, int> calls;
  std::vector<uint16_t> codes;
  auto future = client_->Issue(&TestClient::subscriberequests_);
  client_->Issue(&TestClient::addfilerequests_, [&](auto, const ADDFILERESPONSE& r) {
    ++calls["addfile"];
    codes.push_back(r.error.code);
  });
  // Callbacks that request again and disconnect while the client is going; by then only its
  // Client part is left.
  Client* going = client_.get();
  // Counts the requests made during destruction. It lives in the test because sends_ is part of
  // TestClient and is gone by the time those callbacks run.
  int late_sends = 0;
  std::vector<boost::unique_future<KEEPALIVERESPONSE>> issued;
  int reissued_calls = 0;
  // Two requests in the last table of the order, so one is still waiting while the other's
  // callback issues requests and disconnects.
  for (int i = 0; i < 2; ++i) {
    client_->Issue(&TestClient::unsubscribeuserdevicesrequests_,
                   [&, going](auto, const UNSUBSCRIBEUSERDEVICESRESPONSE& r) {
                     ++calls["unsubscribeuserdevices"];
                     codes.push_back(r.error.code);
                     issued.push_back(TestClient::IssueOn(*going, &TestClient::keepaliverequests_, late_sends));
                     TestClient::IssueOn(*going, &TestClient::addbookmarkrequests_, late_sends,
                                         [&](auto, const ADDBOOKMARKRESPONSE& r2) {
                                           ++reissued_calls;
                                           codes.push_back(r2.error.code);
                                         });
                     // Re-enters the sweep from a callback of the destructor. The other request
                     // must still complete once only, so the count for this table ends at 2, not
                     // more.
                     going->Disconnect();
                   });
  }
  // Read before the reset, since client_ is null afterwards. It is 4: one subscribe, one addfile
  // and two unsubscribeuserdevices requests.
  const int sends = client_->sends_;
  client_.reset();

  EXPECT_EQ(calls["addfile"], 1);
  EXPECT_EQ(calls["unsubscribeuserdevices"], 2);
  EXPECT_EQ(reissued_calls, 2);
  // One addfile, two unsubscribeuserdevices and two reissued addbookmark completions make five,
  // each with code 10.
  EXPECT_EQ(codes, std::vector<uint16_t>(5, 10));
  ASSERT_TRUE(future.is_ready());
  EXPECT_EQ(future.get().error.code, 10);
  ASSERT_EQ(issued.size(), 2u);
  for (auto& f : issued) {
    ASSERT_TRUE(f.is_ready());
    EXPECT_EQ(f.get().error.code, 10);
  }
  EXPECT_EQ(sends, 4);
  EXPECT_EQ(late_sends, 0);  // the requests made during destruction sent nothing
  io_.poll();           // the aborted time-out waits find their client gone
}

// Covers a response that was accepted but not yet delivered when the owner lets go: the request
// must end with its real result and not as cancelled.
TEST_P(ClientTest, DeliveryQueuedAtTheLastReleaseStillCompletes) {
  auto future = client_->Issue(&TestClient::keepaliverequests_);
  client_->keepaliverequests_.Set(1, KEEPALIVERESPONSE(Error(0, "")));
  const boost::weak_ptr<TestClient> weak = client_;
  client_.reset();
  // The queued delivery holds a reference of its own, so the client outlives the reset. Polling
  // runs the delivery and releases it, after which the weak pointer expires.
  EXPECT_FALSE(weak.expired());
  io_.poll();
  EXPECT_TRUE(weak.expired());
  ASSERT_TRUE(future.is_ready());
  // Code 0 shows that the response won; had destruction come first, the request would have ended
  // with code 10.
  EXPECT_EQ(future.get().error.code, 0);
}

}  // namespace
}  // namespace quarvex::client
