// The JSON the dispatch cases write for the OpenCL harness: a small writer, and the descriptions of the
// metacommand kinds in the form the harness's references read (tensors by their description names,
// attributes by their field names).
#pragma once

#include "metacommands/CreateDescriptions.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace mlrun {

// One JSON object, its members in the order added.
class Json {
public:
    // Quotes and escapes the value, then passes the finished text to Raw as the other overloads
    // do. The key is not escaped here or in Raw, so it must hold no quotes, backslashes or control
    // characters.
    Json& Add(std::string_view key, std::string_view value)
    {
        std::string quoted = "\"";
        for (const char c : value) {
            // The backslash goes in first and the character itself follows at the end of the loop,
            // so a"b is written as a\"b.
            if (c == '"' || c == '\\') {
                quoted += '\\';
            }
            // Where char is signed, bytes from 0x80 up are negative and would pass this test
            // without the cast; with it, UTF-8 text goes through unchanged.
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                quoted += escaped;
                continue;
            }
            quoted += c;
        }
        return Raw(key, quoted + "\"");
    }
    // The length is found from the terminator, so the pointer must not be null.
    Json& Add(std::string_view key, const char* value) { return Add(key, std::string_view(value)); }
    Json& Add(std::string_view key, std::uint64_t value) { return Raw(key, std::to_string(value)); }
    Json& Add(std::string_view key, std::uint32_t value) { return Raw(key, std::to_string(value)); }
    // Floats exactly: nine significant digits give back the same single.
    Json& Add(std::string_view key, float value) { return Raw(key, Number(value)); }
    // The nested object is copied in as text at this moment; members added to it later do not show
    // here.
    Json& Add(std::string_view key, const Json& value) { return Raw(key, value.Text()); }
    // Meant for integer elements: std::to_string would give floating-point values a fixed six
    // decimals, not the digits Number gives. The caller's count must stay within the array; a
    // count of zero gives [].
    template <typename T>
    Json& Numbers(std::string_view key, const T* values, std::size_t count)
    {
        std::string list = "[";
        for (std::size_t i = 0; i < count; ++i) {
            list += (i != 0 ? "," : "") + std::to_string(values[i]);
        }
        return Raw(key, list + "]");
    }
    template <typename T>
    Json& Numbers(std::string_view key, const std::vector<T>& values)
    {
        return Numbers(key, values.data(), values.size());
    }
    Json& Objects(std::string_view key, const std::vector<Json>& values)
    {
        std::string list = "[";
        for (std::size_t i = 0; i < values.size(); ++i) {
            list += (i != 0 ? ",\n" : "") + values[i].Text();
        }
        return Raw(key, list + "]");
    }
    // Every member ends up here. The value must already be valid JSON, since it is appended as it
    // stands. A repeated key is written a second time rather than replaced. Returning the object
    // is what lets calls be chained.
    Json& Raw(std::string_view key, const std::string& value)
    {
        // Only the first member goes without a leading comma: adding a = 1 and then b = 2 leaves
        // "a":1,"b":2 in the body.
        body_ += (body_.empty() ? "\"" : ",\"") + std::string(key) + "\":" + value;
        return *this;
    }
    std::string Text() const { return "{" + body_ + "}"; }

    static std::string Number(float value)
    {
        // JSON has no spelling for infinities or NaN, so they become null and a reader cannot tell
        // them apart.
        if (!std::isfinite(value)) {
            return "null";
        }
        char text[32];
        // Trailing zeros are dropped: 2.0f is written as 2, while 0.1f is written as 0.100000001.
        std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
        return text;
    }

private:
    // The members joined by commas, without the outer braces; Text adds those, so more can be
    // added after a call to it, and an empty object reads {}.
    std::string body_;
};

// A tensor without an IsNull field of its own is written with 0, so required and optional tensors
// have the same members.
inline Json TensorJson(const VANTO::TensorDesc& t, std::uint64_t isNull = 0)
{
    Json j;
    j.Add("DataType", t.DataType).Add("Flags", t.Flags).Add("DimensionCount", t.DimensionCount);
    // Both arrays are written at full length whatever DimensionCount says, so readers must use the
    // count to know which entries matter.
    j.Numbers("Size", t.Size, VANTO::kMaxTensorDimensions).Numbers("Stride", t.Stride, VANTO::kMaxTensorDimensions);
    j.Add("IsNull", isNull);
    return j;
}
// Passing two arguments selects the overload above, so this does not call itself. An absent tensor
// still has its other fields written.
inline Json TensorJson(const VANTO::OptionalTensorDesc& t) { return TensorJson(t, t.IsNull); }

inline Json ActivationJson(const VANTO::ActivationDesc& a)
{
    Json j;
    j.Add("Function", a.Function).Add("First", a.Params.first).Add("Second", a.Params.second).Add("IsNull", a.IsNull);
    return j;
}

// Attributes sit beside the tensors, not in an object of their own, so the Stride here is the
// convolution's and each tensor's Stride is inside that tensor's object.
inline Json DescJson(const VANTO::ConvolutionDesc& d)
{
    const VANTO::ConvolutionAttributes& a = d.Attributes;
    Json j;
    j.Add("InputDesc", TensorJson(d.InputDesc)).Add("FilterDesc", TensorJson(d.FilterDesc));
    j.Add("BiasDesc", TensorJson(d.BiasDesc)).Add("OutputDesc", TensorJson(d.OutputDesc));
    j.Add("Mode", a.Mode).Add("Direction", a.Direction).Add("Precision", a.Precision);
    j.Numbers("Stride", a.Stride, 3).Numbers("Dilation", a.Dilation, 3);
    j.Numbers("StartPadding", a.StartPadding, 3).Numbers("EndPadding", a.EndPadding, 3);
    j.Numbers("OutputPadding", a.OutputPadding, 5).Add("GroupCount", a.GroupCount);
    // Add returns a reference to the local, and returning Json by value copies it before the local
    // goes away.
    return j.Add("Activation", ActivationJson(a.Activation));
}

inline Json DescJson(const VANTO::GemmDesc& d)
{
    const VANTO::GemmAttributes& a = d.Attributes;
    Json j;
    j.Add("ADesc", TensorJson(d.ADesc)).Add("BDesc", TensorJson(d.BDesc));
    j.Add("CDesc", TensorJson(d.CDesc)).Add("OutputDesc", TensorJson(d.OutputDesc));
    j.Add("Precision", a.Precision).Add("ATransform", a.ATransform).Add("BTransform", a.BTransform);
    j.Add("Alpha", a.Alpha).Add("Beta", a.Beta);
    return j.Add("Activation", ActivationJson(a.Activation));
}

inline Json DescJson(const VANTO::MvnDesc& d)
{
    const VANTO::MvnAttributes& a = d.Attributes;
    Json j;
    j.Add("InputDesc", TensorJson(d.InputDesc)).Add("ScaleDesc", TensorJson(d.ScaleDesc));
    j.Add("BiasDesc", TensorJson(d.BiasDesc)).Add("OutputDesc", TensorJson(d.OutputDesc));
    j.Add("Precision", a.Precision).Add("CrossChannel", a.CrossChannel);
    j.Add("NormalizeVariance", a.NormalizeVariance).Add("Epsilon", a.Epsilon);
    return j.Add("Activation", ActivationJson(a.Activation));
}

inline Json DescJson(const VANTO::PoolingDesc& d)
{
    const VANTO::PoolingAttributes& a = d.Attributes;
    Json j;
    j.Add("InputDesc", TensorJson(d.InputDesc)).Add("OutputDesc", TensorJson(d.OutputDesc));
    j.Add("Function", a.Function).Add("Precision", a.Precision);
    j.Numbers("Stride", a.Stride, 3).Numbers("WindowSize", a.WindowSize, 3);
    return j.Numbers("StartPadding", a.StartPadding, 3).Numbers("EndPadding", a.EndPadding, 3);
}

inline Json DescJson(const VANTO::LstmDesc& d)
{
    const VANTO::LstmAttributes& a = d.Attributes;
    Json j;
    j.Add("InputDesc", TensorJson(d.InputDesc)).Add("WeightDesc", TensorJson(d.WeightDesc));
    j.Add("RecurrenceDesc", TensorJson(d.RecurrenceDesc)).Add("BiasDesc", TensorJson(d.BiasDesc));
    j.Add("HiddenInitDesc", TensorJson(d.HiddenInitDesc)).Add("CellMemInitDesc", TensorJson(d.CellMemInitDesc));
    j.Add("SequenceLengthsDesc", TensorJson(d.SequenceLengthsDesc)).Add("PeepholeDesc", TensorJson(d.PeepholeDesc));
    j.Add("SingleOutputDesc", TensorJson(d.SingleOutputDesc));
    j.Add("SequenceOutputDesc", TensorJson(d.SequenceOutputDesc));
    j.Add("CellSingleOutputDesc", TensorJson(d.CellSingleOutputDesc));
    j.Add("Precision", a.Precision).Add("Direction", a.Direction).Add("ClipThreshold", a.ClipThreshold);
    j.Add("UseClipThreshold", a.UseClipThreshold).Add("CoupleInputForget", a.CoupleInputForget);
    // Here Activation is an array of objects in the order of the attribute's elements, where the
    // other kinds that have one write a single object. Its entries carry no IsNull, so
    // ActivationJson is not used.
    std::vector<Json> activations;
    for (const VANTO::LstmActivation& f : a.Activation) {
        Json one;
        one.Add("Function", f.Function).Add("First", f.Params.first).Add("Second", f.Params.second);
        activations.push_back(one);
    }
    return j.Objects("Activation", activations);
}

}  // namespace mlrun
