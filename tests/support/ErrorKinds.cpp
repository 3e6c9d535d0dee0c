/*
 * Supplies a table of throwing functions, each paired with the text a display should show, so
 * tests can run the same check over every kind of error.
 */
#include "tests/support/ErrorKinds.h"

#include <new>
#include <stdexcept>

#include "platform/data/Errors.h"

namespace testing_host {

const std::vector<ErrorKind>& ErrorKinds() {
  // Built on the first call and kept until the process ends, so the returned reference stays
  // valid. Nothing is thrown until a raise function is called.
  static const std::vector<ErrorKind> kinds = {
      {"Exception", [] { throw vcl::Exception("服务器无响应"); }, "服务器无响应", true},
      {"EDatabaseError", [] { throw vcl::EDatabaseError("数据库连接已断开"); }, "数据库连接已断开",
       true},
      {"EVariantError", [] { throw vcl::EVariantError("返回值类型不符"); }, "返回值类型不符", true},
      {"EConvertError", [] { throw vcl::EConvertError("“x”不是有效的数字"); }, "“x”不是有效的数字",
       true},
      {"EInvalidOperation", [] { throw vcl::EInvalidOperation("会话已关闭"); }, "会话已关闭", true},
      {"runtime_error", [] { throw std::runtime_error("connection reset by peer"); },
       "connection reset by peer", true},
      {"bad_alloc", [] { throw std::bad_alloc(); }, std::bad_alloc().what(), true},
      // Not an exception: it has no message, and the handler guard names it.
      {"thrown_int", [] { throw 42; }, "发生了未知错误", false},
  };
  return kinds;
}

}  // namespace testing_host
