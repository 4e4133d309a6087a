// OpenPGP signatures of the lists through GPGME: the library speaks to gpg and gpg-agent for us,
// so the key, the agent's cache and its pinentry are the publisher's own set-up, and no shell
// ever sees a key ID.
#include <gpgme.h>

#include <mutex>
#include <string>

#include "vitrine/outputs/list_signing.h"

namespace {

constexpr std::string_view kArmourStart = "-----BEGIN PGP SIGNATURE-----";

// GPGME wants its version checked once before the first context, from any thread.
void StartGpgme() {
  static std::once_flag once;
  std::call_once(once, [] { gpgme_check_version(nullptr); });
}

std::string ErrorText(gpgme_error_t error) { return gpgme_strerror(error); }

// The signature's armour with vitrine's mark as its first header: armour headers are not signed,
// and verifiers pass over a Comment.
std::string Marked(std::string armoured, const std::string& mark) {
  const std::size_t start = armoured.rfind(kArmourStart);
  if (start == std::string::npos) return armoured;
  std::size_t end = start + kArmourStart.size();
  const bool crlf = armoured.compare(end, 2, "\r\n") == 0;
  end += crlf ? 2 : 1;
  armoured.insert(end, mark + (crlf ? "\r\n" : "\n"));
  return armoured;
}

// The context and the data of one signing, released on every way out.
struct Signing {
  gpgme_ctx_t context = nullptr;
  gpgme_key_t key = nullptr;
  gpgme_data_t in = nullptr;
  gpgme_data_t out = nullptr;
  ~Signing() {
    if (out != nullptr) gpgme_data_release(out);
    if (in != nullptr) gpgme_data_release(in);
    if (key != nullptr) gpgme_key_unref(key);
    if (context != nullptr) gpgme_release(context);
  }
};

class OpenPgpSigner : public ListSigner {
 public:
  OpenPgpSigner(std::string key, bool clear) : key_(std::move(key)), clear_(clear) {}

  bool Sign(std::string_view, std::string_view content, std::string* signature, std::string* reason) const override {
    StartGpgme();
    Signing signing;
    gpgme_error_t error = gpgme_new(&signing.context);
    if (error != 0) {
      *reason = "GPGME: " + ErrorText(error);
      return false;
    }
    gpgme_set_protocol(signing.context, GPGME_PROTOCOL_OpenPGP);
    gpgme_set_armor(signing.context, 1);
    if (!FindKey(signing, reason)) return false;
    error = gpgme_signers_add(signing.context, signing.key);
    if (error == 0) error = gpgme_data_new_from_mem(&signing.in, content.data(), content.size(), 0);
    if (error == 0) error = gpgme_data_new(&signing.out);
    if (error == 0) {
      error = gpgme_op_sign(signing.context, signing.in, signing.out,
                            clear_ ? GPGME_SIG_MODE_CLEAR : GPGME_SIG_MODE_DETACH);
    }
    if (error != 0) {
      *reason = "key " + key_ + ": " + ErrorText(error);
      return false;
    }
    const gpgme_sign_result_t result = gpgme_op_sign_result(signing.context);
    if (result == nullptr || result->signatures == nullptr || result->invalid_signers != nullptr) {
      *reason = "key " + key_ + ": " +
                (result != nullptr && result->invalid_signers != nullptr ? ErrorText(result->invalid_signers->reason)
                                                                         : std::string("no signature made"));
      return false;
    }
    std::size_t size = 0;
    char* bytes = gpgme_data_release_and_get_mem(signing.out, &size);
    signing.out = nullptr;
    if (bytes == nullptr) {
      *reason = "GPGME gave no signature";
      return false;
    }
    *signature = Marked(std::string(bytes, size),
                        SignatureMark(clear_ ? SignatureKind::kOpenPgpClear : SignatureKind::kOpenPgp, content));
    gpgme_free(bytes);
    return true;
  }

 private:
  // The one secret key that KEYID names and that can sign; two would leave the choice to chance.
  bool FindKey(Signing& signing, std::string* reason) const {
    gpgme_error_t error = gpgme_op_keylist_start(signing.context, key_.c_str(), 1);
    if (error != 0) {
      *reason = "key " + key_ + ": " + ErrorText(error);
      return false;
    }
    int found = 0;
    for (;;) {
      gpgme_key_t key = nullptr;
      error = gpgme_op_keylist_next(signing.context, &key);
      if (error != 0) break;
      if (key->can_sign && !key->revoked && !key->expired && !key->disabled && !key->invalid) {
        ++found;
        if (signing.key == nullptr) {
          signing.key = key;
          continue;
        }
      }
      gpgme_key_unref(key);
    }
    gpgme_op_keylist_end(signing.context);
    if (found == 1) return true;
    *reason = found == 0 ? "no secret key " + key_ + " that can sign" : "more than one secret key matches " + key_;
    return false;
  }

  std::string key_;
  bool clear_;
};

}  // namespace

std::unique_ptr<ListSigner> MakeOpenPgpSigner(std::string key, bool clear) {
  return std::make_unique<OpenPgpSigner>(std::move(key), clear);
}
