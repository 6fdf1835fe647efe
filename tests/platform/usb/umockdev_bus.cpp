// glib and umockdev live in this file only (see the header): none of our Windows types here.
#include "tests/platform/usb/umockdev_bus.h"

#include <glib.h>
#include <umockdev.h>

#include <linux/capability.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>

namespace vxtest {
namespace {

// A control URB's buffer starts with the 8-byte setup packet; any data stage follows it.
constexpr std::size_t kSetupSize = 8;

// Two lowercase hex digits per byte with no separator, e.g. {0x12, 0x01} gives "1201", as the "H:
// descriptors=" record line takes them.
std::string Hex(std::span<const std::uint8_t> bytes) {
  std::string text;
  char byte[3];
  for (std::uint8_t b : bytes) {
    std::snprintf(byte, sizeof byte, "%02x", b);
    text += byte;
  }
  return text;
}

// Makes the kernel check file permissions for the calling thread even under root, by dropping
// the two capabilities that override them from the thread's effective set; gives them back when
// destroyed. Capabilities are per thread, so other threads keep theirs.
class PermissionChecks {
 public:
  // If capget fails, nothing is dropped and dropped_ stays false, so the destructor restores
  // nothing.
  PermissionChecks() {
    if (syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct reduced[2];
    std::memcpy(reduced, saved_, sizeof reduced);
    // Both capabilities are numbered below 32, so only the first data word needs masking;
    // permitted and inheritable sets are left as they were.
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    dropped_ = syscall(SYS_capset, &header_, reduced) == 0;
  }
  ~PermissionChecks() {
    if (dropped_) syscall(SYS_capset, &header_, saved_);
  }
  PermissionChecks(const PermissionChecks&) = delete;
  PermissionChecks& operator=(const PermissionChecks&) = delete;

 private:
  // Version 3 uses two data words, and pid 0 names the calling thread.
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
  bool dropped_ = false;
};

// usbdevfs's answer to an ioctl: its result and errno.
void Complete(UMockdevIoctlClient* client, long result = 0, int error = 0) {
  umockdev_ioctl_client_complete(client, result, error);
}

// The ioctl argument's pointer resolved to `size` bytes of the client's memory (a local copy,
// written back when the ioctl completes).
UMockdevIoctlData* Resolve(UMockdevIoctlClient* client, std::size_t size) {
  return umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0, size, nullptr);
}

}  // namespace

// One device node's state, read and written only under State::mutex.
struct FakeNode {
  UsbFunction* function = nullptr;
  unsigned port = 0;
  // Counts GET_CAPABILITIES requests, which Handle treats as one open each.
  unsigned opens = 0;
  bool gone = false;
  std::set<unsigned> claimed;
  std::set<unsigned> held;                    // by another program
  std::map<unsigned, std::string> drivers;    // bound now
  std::map<unsigned, std::string> detached;   // taken off by a DISCONNECT, given back by CONNECT
  std::vector<std::string> events;
  // Reaped first in, first out, so clients get URBs back in completion order.
  std::deque<UMockdevIoctlData*> done;        // finished URBs, waiting to be reaped (referenced)
  std::vector<UMockdevIoctlData*> unanswered; // URBs the device does not answer, until discarded
};

// Shared by the test thread and umockdev's ioctl thread; mutex serialises both sides.
struct UmockdevBus::State {
  UMockdevTestbed* testbed = nullptr;
  UMockdevIoctlBase* handler = nullptr;
  std::unique_ptr<PermissionChecks> permissionChecks;
  std::string root;          // the test bed's root folder
  mutable std::mutex mutex;  // guards the nodes and the interfaces' driver links
  std::map<std::string, FakeNode> nodes;  // by device node path
  unsigned nextDevnum = 2;  // 1 is the root hub

  // e.g. devnum 5 gives "/dev/bus/usb/001/005".
  static std::string NodePath(unsigned devnum) {
    char path[32];
    std::snprintf(path, sizeof path, "/dev/bus/usb/001/%03u", devnum);
    return path;
  }

  // The sysfs folder of a device in port `port`, as its record names it.
  static std::string DevicePath(unsigned port) {
    return "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-" + std::to_string(port);
  }

  // The sysfs "driver" link of an interface: to the driver's folder, or none ("").
  void SetDriverLink(unsigned port, unsigned interface, const std::string& driver) const {
    // e.g. port 3, interface 0 gives
    // <root>/sys/devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0/driver. The old link is removed
    // first so a new one can replace it. An unlink failure (no link yet) is ignored.
    const std::string link =
        root + DevicePath(port) + "/1-" + std::to_string(port) + ":1." + std::to_string(interface) + "/driver";
    ::unlink(link.c_str());
    // Six ".." steps climb from the interface folder up past "sys", so the link resolves to
    // <root>/sys/bus/usb/drivers/<driver>. An empty driver leaves no link at all.
    if (!driver.empty() && ::symlink(("../../../../../../bus/usb/drivers/" + driver).c_str(), link.c_str()) != 0) {
      throw std::runtime_error("cannot link " + link);
    }
  }

  // Throws for a devnum that AddDevice never handed out; callers must hold the mutex.
  FakeNode& Node(unsigned devnum) {
    auto it = nodes.find(NodePath(devnum));
    if (it == nodes.end()) throw std::invalid_argument("no such device on the bus");
    return it->second;
  }

  // Runs on umockdev's thread for every ioctl on a node of the bus.
  static gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
    return static_cast<State*>(self)->Handle(client);
  }

  // Holds the mutex for the whole request, so the test thread's queries never see a half-applied
  // change. Returns FALSE for nodes not on this bus and for requests it does not handle.
  gboolean Handle(UMockdevIoctlClient* client) {
    std::lock_guard lock(mutex);
    auto it = nodes.find(umockdev_ioctl_client_get_devnode(client));
    if (it == nodes.end()) return FALSE;
    FakeNode& node = it->second;
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    switch (request) {
      case USBDEVFS_GET_CAPABILITIES: {
        ++node.opens;
        UMockdevIoctlData* caps = Resolve(client, sizeof(std::uint32_t));
        const std::uint32_t value = USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_BULK_CONTINUATION |
                                    USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
        std::memcpy(caps->data, &value, sizeof value);
        Complete(client);
        g_object_unref(caps);
        return TRUE;
      }
      // A gone node refuses both with ENODEV. Releasing an unclaimed interface gives EINVAL.
      // Claiming one that is held or has a bound driver gives EBUSY. Claiming an already claimed
      // interface succeeds again and logs another event.
      case USBDEVFS_CLAIMINTERFACE:
      case USBDEVFS_RELEASEINTERFACE: {
        UMockdevIoctlData* arg = Resolve(client, sizeof(unsigned));
        unsigned number;
        std::memcpy(&number, arg->data, sizeof number);
        g_object_unref(arg);
        if (node.gone) {
          Complete(client, -1, ENODEV);
        } else if (request == USBDEVFS_RELEASEINTERFACE) {
          if (node.claimed.erase(number) == 0) {
            Complete(client, -1, EINVAL);
          } else {
            node.events.push_back("release " + std::to_string(number));
            Complete(client);
          }
        } else if (node.held.count(number) || node.drivers.count(number)) {
          Complete(client, -1, EBUSY);  // as the kernel refuses an interface that a driver holds
        } else {
          node.claimed.insert(number);
          node.events.push_back("claim " + std::to_string(number));
          Complete(client);
        }
        return TRUE;
      }
      case USBDEVFS_GETDRIVER: {
        // The query is resolved in place and written back on completion; snprintf truncates a long
        // driver name to the field.
        UMockdevIoctlData* arg = Resolve(client, sizeof(usbdevfs_getdriver));
        auto* query = reinterpret_cast<usbdevfs_getdriver*>(arg->data);
        auto driver = node.drivers.find(query->interface);
        if (node.gone) {
          Complete(client, -1, ENODEV);
        } else if (driver == node.drivers.end()) {
          Complete(client, -1, ENODATA);
        } else {
          std::snprintf(query->driver, sizeof query->driver, "%s", driver->second.c_str());
          Complete(client);
        }
        g_object_unref(arg);
        return TRUE;
      }
      // USBDEVFS_IOCTL carries a driver command aimed at one interface; the argument is copied out
      // and released before DriverCommand answers.
      case USBDEVFS_IOCTL: {
        UMockdevIoctlData* arg = Resolve(client, sizeof(usbdevfs_ioctl));
        usbdevfs_ioctl command;
        std::memcpy(&command, arg->data, sizeof command);
        g_object_unref(arg);
        DriverCommand(node, client, static_cast<unsigned>(command.ifno), static_cast<unsigned>(command.ioctl_code));
        return TRUE;
      }
      case USBDEVFS_SUBMITURB:
        Submit(node, client);
        return TRUE;
      case USBDEVFS_REAPURB:
      case USBDEVFS_REAPURBNDELAY:
        Reap(node, client);
        return TRUE;
      case USBDEVFS_DISCARDURB:
        Discard(node, client);
        return TRUE;
      default:
        return FALSE;
    }
  }

  // DISCONNECT moves the interface's driver from drivers to detached and removes its sysfs link;
  // without a bound driver it gives ENODATA. CONNECT moves it back and answers 1, or answers 0
  // when nothing was detached or the interface is claimed. Any other code gives ENOTTY. E.g.
  // interface 0 bound to "cdc_acm" logs "detach 0 cdc_acm", then "attach 0 cdc_acm".
  void DriverCommand(FakeNode& node, UMockdevIoctlClient* client, unsigned number, unsigned code) const {
    if (node.gone) return Complete(client, -1, ENODEV);
    if (code == USBDEVFS_DISCONNECT) {
      auto driver = node.drivers.find(number);
      if (driver == node.drivers.end()) return Complete(client, -1, ENODATA);
      node.events.push_back("detach " + std::to_string(number) + " " + driver->second);
      node.detached[number] = driver->second;
      node.drivers.erase(driver);
      SetDriverLink(node.port, number, "");
      return Complete(client);
    }
    if (code == USBDEVFS_CONNECT) {
      // The kernel answers 1 when it bound a driver, 0 when none wanted the interface.
      auto driver = node.detached.find(number);
      if (driver == node.detached.end() || node.claimed.count(number)) return Complete(client, 0);
      node.events.push_back("attach " + std::to_string(number) + " " + driver->second);
      node.drivers[number] = driver->second;
      SetDriverLink(node.port, number, driver->second);
      node.detached.erase(driver);
      return Complete(client, 1);
    }
    Complete(client, -1, ENOTTY);
  }

  static void Submit(FakeNode& node, UMockdevIoctlClient* client) {
    if (node.gone) return Complete(client, -1, ENODEV);
    UMockdevIoctlData* urbData = Resolve(client, sizeof(usbdevfs_urb));
    auto* urb = reinterpret_cast<usbdevfs_urb*>(urbData->data);
    // Buffers shorter than 8 bytes are refused because the setup packet would not fit.
    if (urb->type != USBDEVFS_URB_TYPE_CONTROL || urb->buffer_length < static_cast<int>(kSetupSize)) {
      g_object_unref(urbData);
      return Complete(client, -1, EINVAL);  // only the default control pipe is used
    }
    // The URB's buffer pointer is resolved as child data of the URB, so what the function writes
    // into the data stage reaches the client's memory.
    UMockdevIoctlData* buffer = umockdev_ioctl_data_resolve(urbData, G_STRUCT_OFFSET(usbdevfs_urb, buffer),
                                                            static_cast<gsize>(urb->buffer_length), nullptr);
    auto* bytes = reinterpret_cast<std::uint8_t*>(buffer->data);
    const std::span<const std::uint8_t, kSetupSize> setup(bytes, kSetupSize);
    // e.g. buffer_length 12 gives an 8-byte setup and a 4-byte stage.
    const std::span<std::uint8_t> stage(bytes + kSetupSize, static_cast<std::size_t>(urb->buffer_length) - kSetupSize);
    const ControlOutcome outcome = node.function->Control(setup, stage);
    g_object_unref(buffer);
    switch (outcome.kind) {
      case ControlOutcome::Kind::Gone:
        // Marks the node gone, so every later claim, submit, driver command or empty reap answers
        // ENODEV.
        node.gone = true;
        g_object_unref(urbData);
        return Complete(client, -1, ENODEV);
      case ControlOutcome::Kind::NoAnswer:
        // The submission itself succeeds, but the URB is kept, with its reference, until a
        // DISCARDURB moves it to done.
        node.unanswered.push_back(urbData);
        return Complete(client);
      case ControlOutcome::Kind::Stall:
        urb->status = -EPIPE;
        urb->actual_length = 0;
        break;
      case ControlOutcome::Kind::Complete:
        urb->status = 0;
        // actual_length is clamped to the stage size even if the function reports more.
        urb->actual_length = static_cast<int>(std::min(outcome.length, stage.size()));
        break;
    }
    node.done.push_back(urbData);
    Complete(client);
  }

  static void Reap(FakeNode& node, UMockdevIoctlClient* client) {
    // Never blocks: with nothing finished, both reap requests answer EAGAIN, or ENODEV once the
    // node is gone.
    if (node.done.empty()) return Complete(client, -1, node.gone ? ENODEV : EAGAIN);
    UMockdevIoctlData* urbData = node.done.front();
    node.done.pop_front();
    UMockdevIoctlData* pointer = Resolve(client, sizeof(void*));
    // The caller's pointer receives the URB's client address; the reference taken at submit is
    // then dropped.
    umockdev_ioctl_data_set_ptr(pointer, 0, urbData);
    Complete(client);
    g_object_unref(pointer);
    g_object_unref(urbData);
  }

  static void Discard(FakeNode& node, UMockdevIoctlClient* client) {
    // The argument is the URB's address in the client.
    void* address;
    // The argument is read as a raw value rather than resolved, since it is the address itself.
    std::memcpy(&address, umockdev_ioctl_client_get_arg(client)->data, sizeof address);
    for (auto it = node.unanswered.begin(); it != node.unanswered.end(); ++it) {
      if ((*it)->client_addr != reinterpret_cast<gulong>(address)) continue;
      reinterpret_cast<usbdevfs_urb*>((*it)->data)->status = -ENOENT;
      node.done.push_back(*it);
      // Returning right after the erase keeps the invalidated iterator from being used.
      node.unanswered.erase(it);
      return Complete(client);
    }
    Complete(client, -1, EINVAL);
  }
};

// The handler gets the State pointer, whose address stays fixed because State lives behind a
// unique_ptr.
UmockdevBus::UmockdevBus() : state_(std::make_unique<State>()) {
  state_->testbed = umockdev_testbed_new();
  state_->handler = umockdev_ioctl_base_new();
  gchar* root = umockdev_testbed_get_root_dir(state_->testbed);
  state_->root = root;
  g_free(root);
  g_signal_connect(state_->handler, "handle-ioctl", G_CALLBACK(&State::OnIoctl), state_.get());
}

// URBs still waiting in done or unanswered hold references that are released here.
UmockdevBus::~UmockdevBus() {
  g_object_unref(state_->testbed);
  g_object_unref(state_->handler);
  for (auto& [path, node] : state_->nodes) {
    for (UMockdevIoctlData* urb : node.done) g_object_unref(urb);
    for (UMockdevIoctlData* urb : node.unanswered) g_object_unref(urb);
  }
}

// True only when LD_PRELOAD names libumockdev-preload.
bool UmockdevBus::Preloaded() {
  const char* preload = std::getenv("LD_PRELOAD");
  return preload && std::strstr(preload, "libumockdev-preload") != nullptr;
}

// The devnum is allocated and the node registered under the lock. Next the ioctl handler is
// attached and the udev record added. Then the driver links are created, after the test bed has
// made the sysfs folders they sit in.
unsigned UmockdevBus::AddDevice(const FakeUsbDevice& device, UsbFunction& function) {
  unsigned devnum;
  std::string node;
  {
    std::lock_guard lock(state_->mutex);
    devnum = state_->nextDevnum++;
    node = State::NodePath(devnum);
    FakeNode& fake = state_->nodes[node];
    fake.function = &function;
    fake.port = device.port;
    fake.drivers = device.kernelDrivers;
  }
  // The handler goes on first, so that the node is answered from the moment it appears.
  if (!umockdev_testbed_attach_ioctl(state_->testbed, node.c_str(), state_->handler, nullptr)) {
    throw std::runtime_error("umockdev refused the ioctl handler of " + node);
  }
  // substr(4) strips the leading "/sys", which the record's P: path omits.
  const std::string path = State::DevicePath(device.port).substr(4);  // behind "/sys"
  char text[512];
  std::snprintf(text, sizeof text,
                "P: %s\n"
                "N: bus/usb/001/%03u\n"
                "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DRIVER=usb\n"
                "E: BUSNUM=001\nE: DEVNUM=%03u\nE: DEVNAME=%s\n"
                "A: busnum=1\\n\nA: devnum=%u\\n\nA: speed=%u\\n\nA: bConfigurationValue=1\\n\n",
                path.c_str(), devnum, devnum, node.c_str(), devnum, device.speedMbps);
  std::string record = text + std::string("H: descriptors=") + Hex(device.descriptors) + "\n";
  // The interfaces of configuration 1, as the kernel names them: "1-<port>:1.<number>". The
  // configuration descriptor follows the device descriptor; its fifth byte is bNumInterfaces.
  const std::size_t counted = device.descriptors.empty() ? 0 : std::size_t{device.descriptors[0]} + 4;
  // Descriptors too short to reach that byte give no interface records.
  const std::size_t interfaceCount = counted < device.descriptors.size() ? device.descriptors[counted] : 0;
  for (std::size_t number = 0; number < interfaceCount; ++number) {
    std::snprintf(text, sizeof text,
                  "\nP: %s/1-%u:1.%zu\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\nA: bInterfaceNumber=%02zx\\n\n",
                  path.c_str(), device.port, number, number);
    record += text;
  }
  GError* error = nullptr;
  if (!umockdev_testbed_add_from_string(state_->testbed, record.c_str(), &error)) {
    const std::string message = error ? error->message : "unknown error";
    g_clear_error(&error);
    throw std::runtime_error("umockdev refused the device: " + message);
  }
  std::lock_guard lock(state_->mutex);
  for (const auto& [number, driver] : device.kernelDrivers) state_->SetDriverLink(device.port, number, driver);
  return devnum;
}

void UmockdevBus::DenyAccess(unsigned devnum) {
  gchar* root = umockdev_testbed_get_root_dir(state_->testbed);
  const std::string path = std::string(root) + State::NodePath(devnum);
  g_free(root);
  // Mode 0 on the node inside the test bed's root. Capabilities are dropped once, for the calling
  // thread only, so root also gets refused.
  if (chmod(path.c_str(), 0) != 0) throw std::runtime_error("cannot change the mode of " + path);
  if (!state_->permissionChecks) state_->permissionChecks = std::make_unique<PermissionChecks>();
}

void UmockdevBus::HoldInterface(unsigned devnum, unsigned interface) {
  std::lock_guard lock(state_->mutex);
  FakeNode& node = state_->Node(devnum);
  // Held interfaces refuse claims with EBUSY and show a usbfs link in sysfs. They stay out of
  // drivers, so GETDRIVER answers ENODATA for them.
  node.held.insert(interface);
  state_->SetDriverLink(node.port, interface, "usbfs");
}

std::vector<std::string> UmockdevBus::Events(unsigned devnum) const {
  std::lock_guard lock(state_->mutex);
  // Returned by copy, so the caller can read it after the lock is released.
  return state_->Node(devnum).events;
}

std::string UmockdevBus::KernelDriver(unsigned devnum, unsigned interface) const {
  std::lock_guard lock(state_->mutex);
  const auto& drivers = state_->Node(devnum).drivers;
  auto it = drivers.find(interface);
  return it == drivers.end() ? std::string() : it->second;
}

unsigned UmockdevBus::Opens(unsigned devnum) const {
  std::lock_guard lock(state_->mutex);
  return state_->Node(devnum).opens;
}

std::size_t UmockdevBus::UrbsInFlight() const {
  std::lock_guard lock(state_->mutex);
  std::size_t count = 0;
  // Counts URBs submitted but not yet reaped, finished or unanswered, across every node.
  for (const auto& [path, node] : state_->nodes) count += node.done.size() + node.unanswered.size();
  return count;
}

}  // namespace vxtest
