// The local back end serves the account, REST and IM interfaces on loopback.
namespace fenk::backend {
int version() { return 1; }
}  // namespace fenk::backend
