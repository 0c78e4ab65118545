// Search over the sample answers: the words of a question against the words of each
// answer, so that a question a reader might ask finds the answers that share its
// words; and a short summary of what was found, in the books server's markdown.
const ignoredWords = new Set([
  'a', 'an', 'and', 'are', 'as', 'at', 'be', 'by', 'can', 'do', 'does', 'for', 'from', 'how', 'i', 'if', 'in',
  'is', 'it', 'me', 'my', 'of', 'on', 'or', 'should', 'the', 'this', 'that', 'to', 'was', 'what', 'when',
  'where', 'which', 'who', 'why', 'with', 'work', 'works', 'you', 'your',
]);

const wordsOf = (text) => String(text).toLowerCase().match(/[\p{L}\p{N}]+/gu) ?? [];

function termsOf(query) {
  return [...new Set(wordsOf(query).filter((word) => !ignoredWords.has(word)))];
}

// Short words must match whole; longer ones by their first four letters, so that
// "caching" finds "cache" and "poem" finds "poems".
function matches(term, words) {
  if (term.length < 4) return words.includes(term);
  const stem = term.slice(0, 4);
  return words.some((word) => word.startsWith(stem));
}

function score(terms, answer) {
  const question = wordsOf(answer.question);
  const rest = wordsOf([answer.answer, answer.topic, answer.title, answer.book].join(' '));
  // A term in the question counts twice: the question says what the answer is about.
  return terms.reduce((sum, term) => sum + (matches(term, question) ? 2 : matches(term, rest) ? 1 : 0), 0);
}

function passesFilters(answer, { namespace, book, topics }) {
  if (typeof namespace === 'string' && namespace !== '' && answer.namespace !== namespace) return false;
  if (typeof book === 'string' && book !== '' && answer.book !== book) return false;
  const wanted = Array.isArray(topics) ? topics.filter((t) => typeof t === 'string' && t !== '') : [];
  return wanted.length === 0 || wanted.some((topic) => topic.toLowerCase() === answer.topic.toLowerCase());
}

export function searchAnswers(answers, params) {
  const terms = termsOf(params.query);
  if (terms.length === 0) return [];
  return answers
    .filter((answer) => passesFilters(answer, params))
    .map((answer) => ({ answer, relevance: Math.min(100, Math.round((100 * score(terms, answer)) / (2 * terms.length))) }))
    .filter(({ relevance }) => relevance > 0)
    .sort((a, b) => b.relevance - a.relevance)
    .slice(0, 10)
    .map(({ answer, relevance }) => ({
      book: answer.book,
      page: answer.page,
      topic: answer.topic,
      namespace: answer.namespace,
      title: answer.title,
      relevance,
      question: answer.question,
      answer: answer.answer,
      pageNumber: answer.pageNumber,
      ...(answer.lineNumber === undefined ? {} : { lineNumber: answer.lineNumber }),
    }));
}

const counted = (count, word) => `${count} ${word}${count === 1 ? '' : 's'}`;

// The results as the page sends them back: anything that is not an answer is skipped.
export function summarize(query, results) {
  const found = (Array.isArray(results) ? results : [])
    .filter((r) => r !== null && typeof r === 'object' && typeof r.question === 'string' && typeof r.answer === 'string');
  if (found.length === 0) {
    return `The sample collection has no answer to "${query}". Try asking about HTTP, SQL, the shell, ` +
      'reading poems or writing short stories.';
  }
  const [best, ...others] = found;
  let summary = `**${best.question}** ${best.answer}`;
  if (others.length > 0) summary += '\n\nSee also: ' + others.slice(0, 2).map((r) => `*${r.question}*`).join(' ');
  const books = new Set(found.map((r) => r.book));
  return `${summary}\n\n${counted(found.length, 'answer')} from ${counted(books.size, 'book')}.`;
}
