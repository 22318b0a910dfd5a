// The shops' money rules against the integer and float32 model of
// shop_money_model.py over a spread of prices, divisors and money.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "src/garage/garage.h"
#include "src/garage/scrap_yard.h"
#include "src/garage/shop_dealer.h"
#include "tests/fixtures/run_command.h"

namespace {

// Writes one question line per price rule into a text script and pushes the C++ answer to the same
// question in the same order, then feeds the whole script to the Python model and compares the
// replies one by one. Questions, answers and replies are paired by position alone, so a line added
// to the script needs exactly one pushed answer.
TEST(ShopMoneyModel, DivisorShopDealerAndPaymentAgreeWithThePythonModel) {
  std::mt19937 rng(73);
  auto any = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };
  // Prices near the float32 steps and the 32-bit ends, and small ones.
  std::vector<int64_t> prices = {0, 1, 2, 3, 5, 7, 10, 999, 1000, 1001, 9999999, 16777217, 33554435, 99999999,
                                 2147483647, -1, -3, -1000};
  // The seed is fixed, so a failing question can be met again on the next run. All the prices fit
  // 32 bits, so the narrowing to p32 below loses nothing.
  for (int i = 0; i < 60; ++i) prices.push_back(any(-2000, 40000000));
  const int32_t divisors[] = {-128, -56, -1, 0, 1, 2, 3, 4, 7, 127};
  const int32_t bytes[] = {0, 1, 2, 4, 127, 128, 200, 255};

  std::string input;
  std::vector<int64_t> got;
  PartsCatalog c;
  c.options.resize(46);
  c.bodies.resize(1);
  c.vantoors.resize(1);
  c.vantoors[0].options[0] = 0;
  for (const int64_t p : prices) {
    const auto p32 = static_cast<int32_t>(p);
    for (const int32_t d : divisors) {
      input += "divide " + std::to_string(p) + " " + std::to_string(d) + "\n";
      got.push_back(garage_divide_price(p, d));
      // The dealer marks up the build price: here one option's plain price.
      c.options[0].price = p32;
      input += "dealer " + std::to_string(p32) + " " + std::to_string(d) + "\n";
      got.push_back(shop_dealer_machine_price(c, 0, static_cast<int8_t>(d)));
    }
    for (const int32_t b : bytes)
      for (const int32_t sell : {0, 1})
        for (const int32_t id : {0, 45}) {
          c.options[static_cast<size_t>(id)].price = p32;
          // The model is told only whether the option sells unhalved (1 for option 45), not its
          // number.
          input += "shop " + std::to_string(p32) + " " + std::to_string(b) + " " + std::to_string(sell) + " " +
                   std::to_string(id == 45 ? 1 : 0) + "\n";
          got.push_back(parts_shop_price(c, static_cast<uint8_t>(b), 5, id, 0, sell == 1));
        }
    const auto money = static_cast<int32_t>(any(0, 99999999));
    input += "pay " + std::to_string(money) + " " + std::to_string(p32) + "\n";
    got.push_back(shop_dealer_money_after(money, p32));
  }
  std::istringstream model(fixtures::checked_output(fixtures::python_script("tests/garage/shop_money_model.py"), input));
  std::istringstream questions(input);
  int mismatches = 0;
  for (const int64_t g : got) {
    std::string question;
    std::getline(questions, question);
    int64_t want = 0;
    ASSERT_TRUE(model >> want) << question;
    // Only the first eight mismatches are printed, but the count runs on to the end. A model that
    // stops early fails at the read instead, naming the unanswered question.
    if (g != want && ++mismatches <= 8) ADD_FAILURE() << question << ": " << g << ", the model " << want;
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
